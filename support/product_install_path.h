// Product paths read from the registration file, from its lines read once
// (lines not NULL) or from the file at the registration path, read now.
#pragma once

#include <ktrbas/types.h>

#include "support/registration_file.h"

namespace ktr {

// As OSInitInstallPathByKeyName.
s32 registered_key_path(const RegistrationLines* lines, const astring* key, astring* buffer, u32* sizeInOut);

// As OSInitProductInstallPath.
s32 registered_product_path(const RegistrationLines* lines, s32 productID, u32 pathType, astring* buffer,
                            u32* sizeInOut);

}  // namespace ktr

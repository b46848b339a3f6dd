// The known products and path types of the install-path registry.
#pragma once

#include <ktrbas/support/installpath.h>

namespace ktr {

// The string ID of a known product, or nullptr.
const char* product_string_id(s32 productID);

// The registration key of a path type that has one (2, 4, 8, 16, 64), or nullptr.
const char* path_type_key(u32 pathType);

// The cache slot of a path type (type 32 shares the install slot), or -1.
int path_type_slot(u32 pathType);

// The longest install path the registry keeps, its terminator included.
inline constexpr u32 kInstallPathMax = 256;

}  // namespace ktr

// The suite's registration file: "name=value" lines naming the products'
// directories and other settings of the suite. Opened through the Host, since
// it is part of the system configuration.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The longest line the registration file may hold, its newline included.
inline constexpr u32 kRegistrationLineMax = 8450;

// Looks name up in the registration file at path. On success *valueOut is a
// heap copy of the value (free with SMFreeMem) and the result is 0; 256 when
// the file cannot be opened or has no such entry; 272 when memory runs out.
s32 find_registration_value(const astring* path, const astring* name, astring** valueOut);

}  // namespace ktr

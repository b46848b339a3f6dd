// The permission word with which a caller sets the access mode of the named
// objects it creates.
#pragma once

#include <sys/types.h>

#include <ktrbas/types.h>

namespace ktr {

// 0xFFFFFFFF gives 0664, 0 gives 0600. Any other word is read byte by byte:
// bits 24-31 owner, 16-23 group, 8-15 others (bits 0-7 unused). In a byte,
// bit 1 grants read, write and execute; otherwise bit 4 grants read, bit 2
// write and bit 8 execute: 0x06040400 gives 0644.
mode_t mode_from_permission_word(u32 permissionWord);

}  // namespace ktr

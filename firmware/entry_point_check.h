// The SMBIOS entry point check with the bytes actually held.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>

namespace ktr::fw {

// Checks the entry point at entryPoint, of which held bytes were read from
// firmware and room bytes may be written (at least 31 for a 64-bit entry
// point to be converted in place). A length byte that reaches past the held
// bytes fails the check.
bool verify_entry_point(u8* entryPoint, size_t held, size_t room);

// Sets the table address and length fields of a 31-byte entry point (for a
// table read from elsewhere than its address says, or a converted 64-bit
// entry point whose table was measured).
void set_entry_point_table(u8* entryPoint, u32 address, u16 length);
void set_entry_point_table_address(u8* entryPoint, u32 address);

}  // namespace ktr::fw

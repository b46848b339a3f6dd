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

}  // namespace ktr::fw

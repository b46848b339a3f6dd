// The two ways of running the CRC over bytes, for the dispatcher and tests.
// Both take and return the raw CRC register (no inversion on either side).
#pragma once

#include <ktrbas/types.h>

#include <cstddef>

namespace ktr::crc32 {

// Sixteen-byte table slicing; any processor.
u32 update_tables(u32 crc, const u8* p, size_t n);
// Zero bytes, through the tables.
u32 update_zeros(u32 crc, size_t n);

// Carry-less multiplication folding; only where clmul_supported() holds.
bool clmul_supported();
u32 update_clmul(u32 crc, const u8* p, size_t n);

}  // namespace ktr::crc32

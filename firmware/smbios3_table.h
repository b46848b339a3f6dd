// The structure table of a 64-bit ("_SM3_") entry point: it gives no
// structure count and no table length, only a maximum size, so the table
// ends at its end-of-table structure or at that size, whichever comes first.
#pragma once

#include <ktrbas/types.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// What a 64-bit entry point says of its table, read before the entry point
// is converted to the 2.x layout (the conversion overwrites the address).
struct Smbios3Table {
  u64 address;
  u32 maxSize;
};
// Nothing sensible when the bytes do not hold the fields (address 0, size 0).
Smbios3Table smbios3_table_of(FirmwareBytes entryPoint);

// How many bytes of the table to read: the maximum size, never more than
// the 16-bit table length of the table information can name.
u16 smbios3_read_length(const Smbios3Table& table);

// The table's length: through the end-of-table structure (type 127), or all
// of the bytes when it has none.
u16 length_to_end_of_table(FirmwareBytes table);

}  // namespace ktr::fw

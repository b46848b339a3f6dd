// The RCI table through the request path: its information record and the
// walk over its sub-tables.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fw {

// Sends sub-function 28 into reply (the 48-byte request); false when the
// request, its driver status or its command status failed.
bool fetch_rci_table_info(u8 (&reply)[48]);

// Reads count bytes at an RCI table address (sub-function 26); false when
// the request, its driver status or its command status failed.
bool read_rci_bytes(u32 address, u32 count, u8* output);

struct RciEntry {
  u32 address;
  u32 length;
};

// Finds the instance-th entry of a type, the global header (type 0) being
// the first entry: 0, or -1 when the information, a read or the walk failed.
s32 find_rci_entry(u16 type, u16 instance, RciEntry& found);

}  // namespace ktr::fw

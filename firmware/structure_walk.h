// The two walks over an SMBIOS structure table: by the entry point's
// structure count, and by the table length when the entry point has none.
#pragma once

#include <ktrbas/types.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// One structure as the walk sees it: where it starts, its formatted length
// and its total size (formatted area, strings and the two closing NUL
// bytes, or up to the table's end when the string set is not closed).
struct StructureVisit {
  const u8* structure;
  u8 formattedLength;
  u32 size;
};

// Called for every structure visited.
using StructureVisitor = void (*)(void* context, const StructureVisit& visit);

struct WalkResult {
  u16 visited;            // structures visited
  u16 largestSize;        // largest total size
  u16 largestFormatted;   // largest formatted length
};

// The total size of the structure at offset (whose four header bytes the
// table holds).
u32 structure_size(FirmwareBytes table, size_t offset);

WalkResult walk_by_count(FirmwareBytes table, u16 count, StructureVisitor visitor, void* context);
WalkResult walk_by_length(FirmwareBytes table, StructureVisitor visitor, void* context);

}  // namespace ktr::fw

// Walks of the MP configuration tables through the request path.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fw {

// The cached MP table information, read once per call.
struct MpTable {
  bool present = false;
  u32 configTableAddress = 0;
  u16 baseTableLength = 0;
  u16 extendedTableLength = 0;
  u16 entryCount = 0;
  u8 featureByte1 = 0;
};

MpTable cached_mp_table();

constexpr u32 kBaseTableHeaderSize = 44;
constexpr u32 kProcessorEntrySize = 20;
constexpr u32 kOtherEntrySize = 8;
constexpr u8 kLastBaseEntryType = 4;
constexpr u32 kLargestBaseEntry = kProcessorEntrySize;

// Visits the base table's entries of one type in table order. The visitor
// gets the entry's index among those of its type, its address and its size
// and returns true to stop. 0 when the visitor stopped, -1 when a read
// failed, an entry type above 4 was met or the entries ran out.
template <typename Visitor>
s32 walk_base_entries(const MpTable& table, u8 type, Visitor visit);

// Reads count bytes of physical memory (sub-function 24) into output.
s32 read_mp_bytes(u32 address, u32 count, u8* output);

}  // namespace ktr::fw

template <typename Visitor>
s32 ktr::fw::walk_base_entries(const MpTable& table, u8 type, Visitor visit) {
  if (table.baseTableLength == 0 || table.entryCount == 0) return -1;
  u64 address = u64{table.configTableAddress} + kBaseTableHeaderSize;
  u32 ofType = 0;
  for (u32 entry = 0; entry < table.entryCount; ++entry) {
    u8 entryType = 0;
    if (address > UINT32_MAX || read_mp_bytes(static_cast<u32>(address), 1, &entryType) != 0) return -1;
    if (entryType > kLastBaseEntryType) return -1;
    u32 size = entryType == 0 ? kProcessorEntrySize : kOtherEntrySize;
    if (entryType == type && visit(ofType++, static_cast<u32>(address), size)) return 0;
    address += size;
  }
  return -1;
}

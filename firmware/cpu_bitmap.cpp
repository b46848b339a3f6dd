// The CPU number/position bitmap: which processor positions the MP table
// shows populated, in the form each system family expects.
#include <ktrbas/firmware/mptable.h>

#include "firmware/firmware_records.h"
#include "firmware/mp_table.h"

namespace {

using namespace ktr::fw;

constexpr u32 kNoTableBitmap = 1;
constexpr u32 kDefaultConfigurationBitmap = 3;
constexpr u32 kMaxProcessors = 64;
constexpr u32 kLocalApicId = 1;

u32 processor_bitmap(const MpTable& table, u8 systemId) {
  u32 bitmap = 0;
  u32 found = 0;
  // One walk of the base table gives the processor entries in the order
  // instance lookups would; a failed read or a bad entry ends it the same way.
  walk_base_entries(table, MPS_ENTRY_PROCESSOR, [&](u32, u32 address, u32 size) {
    u8 entry[kLargestBaseEntry];
    if (read_mp_bytes(address, size, entry) != 0) return true;
    u8 apicId = entry[kLocalApicId];
    switch (systemId) {
      case 0x65:
        if (apicId == 0) bitmap |= 1;
        if (apicId == 3) bitmap |= 2;
        break;
      case 0x6E:
      case 0x5A: bitmap = (bitmap << 1) | 1; break;
      default: bitmap |= 1u << (apicId % 32); break;
    }
    return ++found == kMaxProcessors;
  });
  return found == 0 ? kNoTableBitmap : bitmap;
}

}  // namespace

extern "C" {

s32 InitCPUNumPosBitmap(void) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return 0;
  record->cpuNumPosBitmap = 0;
  MpTable table = cached_mp_table();
  u32 bitmap;
  if (!table.present) {
    bitmap = kNoTableBitmap;
  } else if (table.featureByte1 != 0) {
    // The firmware describes one of the default configurations instead.
    bitmap = kDefaultConfigurationBitmap;
  } else {
    bitmap = processor_bitmap(table, cached_system_id_byte());
  }
  record->cpuNumPosBitmap = bitmap;
  return 0;
}

s32 GetCPUNumPosBitmap(u32* bitmap) {
  FERXModuleContextData* record = context_record();
  if (bitmap == nullptr || record == nullptr) return KTR_INVALID_PARAMETER;
  *bitmap = record->cpuNumPosBitmap;
  return 0;
}

}  // extern "C"

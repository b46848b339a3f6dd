// Commands 23 and 60 to 62: the processor map, the MP table information and
// entries of the MP configuration tables.
#include <ktrbas/firmware/mptable.h>

#include "firmware/firmware_records.h"
#include "firmware/mp_table.h"
#include "firmware/smbios_command_block.h"

namespace ktr::fw {

// The map goes out as a 32-bit value over block bytes 8 to 11, and the block is left untouched
// when there is no context record.
s32 command_cpu_bitmap(CommandBlock& block) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return -1;
  block.store32(8, record->cpuNumPosBitmap);
  return 0;
}

s32 command_mp_table_info(CommandBlock& block) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return -1;
  // The presence test and the bytes handed out both use this one local copy, so the two cannot
  // disagree if the cached record changes in between.
  u8 info[sizeof record->mpTableInfo];
  copy_cached(info, record->mpTableInfo, sizeof info);
  u16 present = record_copy<MPTableInfo>(info).mpPresent;
  // Without a table only the two bytes at offset 8 are stored, and the rest of the block keeps
  // what the caller put there.
  if (present == TRUE) {
    std::memcpy(block.at(8), info, sizeof info);
  } else {
    block.store16(8, present);
  }
  return 0;
}

s32 command_mp_entry(CommandBlock& block) {
  if (!cached_mp_table().present) return KTR_NOT_PRESENT;
  u16 size = block.load16(11);
  u8 type = block.load8(8);
  u16 instance = block.load16(9);
  u8* buffer = block.pointer(13);
  s32 status = block.command() == SMBIOS_CMD_MP_BASE_ENTRY ? MPSFindBCTEntryByType(type, instance, &size, buffer)
                                                           : MPSFindEXTEntryByType(type, instance, &size, buffer);
  // Offset 11 carries the size both ways. A failed lookup leaves the caller's value in place, even
  // if size was changed on the way.
  if (status == 0) block.store16(11, size);
  return status;
}

}  // namespace ktr::fw

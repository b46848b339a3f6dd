// Commands 1 to 7 and 70: the cached SMBIOS table information, structures
// by type, handle and context, enumerations, and the host system information.
#include <ktrbas/firmware/smbios.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_command_block.h"

namespace ktr::fw {

s32 command_table_info(CommandBlock& block) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return -1;
  copy_cached(block.at(8), record->smbiosTableInfo, sizeof record->smbiosTableInfo);
  return 0;
}

// A lookup whose u16 size the block keeps at sizeOffset: it is handed over by
// value and stored back on success.
template <typename Lookup>
s32 with_block_size(CommandBlock& block, u32 sizeOffset, Lookup lookup) {
  u16 size = block.load16(sizeOffset);
  s32 status = lookup(&size);
  if (status == 0) block.store16(sizeOffset, size);
  return status;
}

s32 command_struct_by_type(CommandBlock& block) {
  return with_block_size(block, 11, [&](u16* size) {
    return SMBIOSGetStruct(size, block.pointer(13), SMBIOS_SELECT_BY_TYPE, block.load8(8), block.load16(9), 0);
  });
}

s32 command_struct_by_handle(CommandBlock& block) {
  return with_block_size(block, 10, [&](u16* size) {
    return SMBIOSGetStruct(size, block.pointer(12), SMBIOS_SELECT_BY_HANDLE, 0, 0, block.load16(8));
  });
}

s32 command_struct_by_ctx(CommandBlock& block) {
  SMBIOSStructCtx context;
  std::memcpy(&context, block.at(8), sizeof context);
  return with_block_size(block, 20,
                         [&](u16* size) { return SMBIOSFindStructByCtx(&context, size, block.pointer(16)); });
}

namespace {

s32 enumerate(CommandBlock& block, u16 mode, u8 type) {
  u32 count = block.load32(12);
  s32 status = SMBIOSEnumCtx(reinterpret_cast<SMBIOSStructCtx*>(block.pointer(8)), &count, mode, type);
  block.store32(12, count);
  return status;
}

}  // namespace

s32 command_enum_all(CommandBlock& block) { return enumerate(block, SMBIOS_SELECT_BY_HANDLE, 0); }

s32 command_enum_type(CommandBlock& block) { return enumerate(block, SMBIOS_SELECT_BY_TYPE, block.load8(16)); }

s32 command_host_sys_info(CommandBlock& block) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return -1;
  copy_cached(block.at(8), record->hostSysInfo, sizeof record->hostSysInfo);
  return 0;
}

}  // namespace ktr::fw

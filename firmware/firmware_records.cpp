#include "firmware/firmware_records.h"

static_assert(sizeof(SMBIOSTableInfo) == FERX_SMBIOS_TABLE_INFO_SIZE);
static_assert(sizeof(MPTableInfo) == FERX_MP_TABLE_INFO_SIZE);
static_assert(sizeof(HostSysInfo) == FERX_HOST_SYS_INFO_SIZE);
static_assert(sizeof(RCITableInfo) == FERX_RCI_TABLE_INFO_SIZE);

namespace ktr::fw {

SmbiosTable smbios_table_from(const u8* bytes) {
  SmbiosTable table;
  if (bytes == nullptr) return table;
  auto record = record_copy<SMBIOSTableInfo>(bytes);
  table.present = record.smbiosPresent == TRUE;
  table.address = record.structTableAddress;
  table.length = record.structTableLength;
  table.structureCount = record.numStructs;
  table.largestStructure = record.largestStructSize;
  return table;
}

SmbiosTable cached_smbios_table() {
  FERXModuleContextData* record = context_record();
  return smbios_table_from(record != nullptr ? record->smbiosTableInfo : nullptr);
}

u8 cached_system_id_byte() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? record_copy<HostSysInfo>(record->hostSysInfo).systemIdByte : 0;
}

u16 cached_two_byte_system_id() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? record_copy<HostSysInfo>(record->hostSysInfo).twoByteSystemId : 0;
}

}  // namespace ktr::fw

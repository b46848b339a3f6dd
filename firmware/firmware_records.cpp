#include "firmware/firmware_records.h"

namespace ktr::fw {

namespace rq = request;

SmbiosTable smbios_table_from(const u8* record) {
  SmbiosTable table;
  if (record == nullptr) return table;
  table.present = rq::load16(record, smbios_info::kPresent) == TRUE;
  table.address = rq::load32(record, smbios_info::kTableAddress);
  table.length = rq::load16(record, smbios_info::kTableLength);
  table.structureCount = rq::load16(record, smbios_info::kStructureCount);
  table.largestStructure = rq::load16(record, smbios_info::kLargestStructure);
  return table;
}

SmbiosTable cached_smbios_table() {
  FERXModuleContextData* record = context_record();
  return smbios_table_from(record != nullptr ? record->smbiosTableInfo : nullptr);
}

u8 cached_system_id_byte() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? record->hostSysInfo[host_sys_info::kSystemIdByte] : 0;
}

u16 cached_two_byte_system_id() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? rq::load16(record->hostSysInfo, host_sys_info::kTwoByteSystemId) : 0;
}

}  // namespace ktr::fw

/*
 * Turns the firmware records cached as byte arrays in the module context record into plain values.
 * The cached readers fetch the context record, copy one whole packed record through copy_cached
 * and pick fields from that private copy, so the lock is held only for the memcpy. Without a
 * context record they return 0 or a default table.
 */
#include "firmware/firmware_records.h"

// The record templates copy sizeof bytes, so a padded struct would misplace fields and read past
// its record.
static_assert(sizeof(SMBIOSTableInfo) == FERX_SMBIOS_TABLE_INFO_SIZE);
static_assert(sizeof(MPTableInfo) == FERX_MP_TABLE_INFO_SIZE);
static_assert(sizeof(HostSysInfo) == FERX_HOST_SYS_INFO_SIZE);
static_assert(sizeof(RCITableInfo) == FERX_RCI_TABLE_INFO_SIZE);

namespace ktr::fw {

void copy_cached(void* to, const u8* cached, u32 length) {
  // The unlock is paired only with a lock call that returned 0; the copy is made either way.
  bool locked = ModuleContextDataLock() == 0;
  std::memcpy(to, cached, length);
  if (locked) ModuleContextDataUnLock();
}

namespace {

SmbiosTable smbios_table_of(const SMBIOSTableInfo& record) {
  SmbiosTable table;
  table.present = record.smbiosPresent == TRUE;
  table.address = record.structTableAddress;
  table.length = record.structTableLength;
  table.structureCount = record.numStructs;
  table.largestStructure = record.largestStructSize;
  return table;
}

}  // namespace

SmbiosTable smbios_table_from(const u8* bytes) {
  if (bytes == nullptr) return SmbiosTable{};
  return smbios_table_of(record_copy<SMBIOSTableInfo>(bytes));
}

SmbiosTable cached_smbios_table() {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return SmbiosTable{};
  return smbios_table_of(cached_record<SMBIOSTableInfo>(record->smbiosTableInfo));
}

u8 cached_system_id_byte() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? cached_record<HostSysInfo>(record->hostSysInfo).systemIdByte : 0;
}

u16 cached_two_byte_system_id() {
  FERXModuleContextData* record = context_record();
  return record != nullptr ? cached_record<HostSysInfo>(record->hostSysInfo).twoByteSystemId : 0;
}

}  // namespace ktr::fw

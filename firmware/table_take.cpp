#include "firmware/table_take.h"

#include <cstring>

#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/smbios3_table.h"

namespace ktr::fw {

void take_table(u8* entryPoint, u32 address, const u8* table, const TableRecords& records) {
  set_entry_point_table_address(entryPoint, address);
  ProcessSmbiosEntryPointStructure(entryPoint, records.smbiosInfo);
  if (FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ep32::kNumStructs) != 0) {
    VerifySmbiosTable(table, entryPoint, records.smbiosInfo, records.hostInfo, records.hostSysInfo, nullptr);
  } else {
    VerifySmbiosTable2(table, entryPoint, records.smbiosInfo, records.hostInfo, records.hostSysInfo, nullptr);
  }
  std::memcpy(records.entryPointCopy, entryPoint, SMBIOS_ENTRY_POINT_SIZE);
}

void take_smbios3_table(u8* entryPoint, u32 address, FirmwareBytes table, const TableRecords& records) {
  u16 length = length_to_end_of_table(table);
  set_entry_point_table(entryPoint, address, length);
  ProcessSmbiosEntryPointStructure(entryPoint, records.smbiosInfo);
  VerifySmbiosTable2(table.data(), entryPoint, records.smbiosInfo, records.hostInfo, records.hostSysInfo, nullptr);
  std::memcpy(records.entryPointCopy, entryPoint, SMBIOS_ENTRY_POINT_SIZE);
}

}  // namespace ktr::fw

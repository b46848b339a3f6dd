// A structure table that was found, taken into the records: the entry point
// gets the table's address (a physical address or a file offset), the table
// is walked and the entry point copied for the caller.
#pragma once

#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

// Where a table's walk goes: the table information, the identity records
// the model rules fill, and the caller's copy of the entry point.
struct TableRecords {
  SMBIOSTableInfo* smbiosInfo;
  HostInfo* hostInfo;
  HostSysInfo* hostSysInfo;
  u8* entryPointCopy;
};

// A 2.x entry point's table, of the length the entry point gives: walked
// by the entry point's structure count, or by length when it has none.
void take_table(u8* entryPoint, u32 address, const u8* table, const TableRecords& records);
// A converted 64-bit entry point's table: its length is measured up to the
// end-of-table structure, and it is walked by length.
void take_smbios3_table(u8* entryPoint, u32 address, FirmwareBytes table, const TableRecords& records);

}  // namespace ktr::fw

// The kernel's export of the SMBIOS tables (Linux 4.2 and later): the entry
// point as firmware gave it and the structure table, each in a file of its
// own. Root can read them under lockdown too, where /dev/mem is refused.
#pragma once

#include <ktrbas/firmware/tables.h>

#include "firmware/table_take.h"
#include "firmware/source_report.h"

namespace ktr::fw {

inline constexpr const char* kDmiEntryPointFile = "/sys/firmware/dmi/tables/smbios_entry_point";
inline constexpr const char* kDmiTableFile = "/sys/firmware/dmi/tables/DMI";

// The export's table into the records, its offsets within the DMI file:
// 0; 7 when a file does not open; 9 when the entry point fails its checks
// or the table is shorter than it says; 272 out of memory. note says which.
s32 attach_dmi_export(const TableRecords& records, TrialNote& note);

}  // namespace ktr::fw

// The discovery's library-wide working records: what SMBIOSAttach finds
// while it runs, before UpdateGlobalSMBIOSData copies it into the
// user-mode device context, and where the tables were found.
#pragma once

#include <ktrbas/firmware/tables.h>

namespace ktr::fw {

struct DiscoveryRecords {
  SMBIOSTableInfo smbiosInfo;
  MPTableInfo mpInfo;
  HostSysInfo hostSysInfo;
  HostInfo hostInfo;
  RCITableInfo rciInfo;
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE];
};

// The working records; all zero before the first attach.
DiscoveryRecords& discovery_records();

// SMBIOS_ACCESS_NONE, _PHYSICAL_MEMORY or _DEVICE_FILES: selects the back end
// of the table reads.
s32 smbios_access_mode();
void set_smbios_access_mode(s32 mode);

}  // namespace ktr::fw

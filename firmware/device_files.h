// The device-file attach with what each file source gave, for the source
// report: the firmware device file, and after it, on hosts other than
// VMware ESX, the kernel's DMI export.
#pragma once

#include <ktrbas/firmware/tables.h>

#include "firmware/source_report.h"

namespace ktr::fw {

struct DeviceFileTrials {
  u32 fileSource = SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE;
  TrialNote file;
  bool dmiTried = false;
  TrialNote dmi;
};

// SMBIOSOSAttach with the trials noted: 0 when a table was taken, else the
// firmware device file's status (the DMI export's own failure only shows in
// the trials).
s32 attach_device_files(u8* entryPointCopy, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo,
                        HostSysInfo* hostSysInfo, RCITableInfo* rciInfo, DeviceFileTrials& trials);

}  // namespace ktr::fw

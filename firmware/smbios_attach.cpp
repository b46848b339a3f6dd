// The discovery of the firmware tables at user-mode attach: the BIOS window,
// then the SMBIOS address of the EFI system table, then the firmware device
// files (and, without them, the kernel's DMI export). What it finds goes
// into the user-mode device context; which source gave it, and why the
// others did not, into the source report.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>

#include <cstring>

#include "firmware/device_files.h"
#include "firmware/discovery_records.h"
#include "firmware/efi_systab.h"
#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/source_report.h"

static_assert(sizeof(SMBIOSTableInfo) == FERX_SMBIOS_TABLE_INFO_SIZE);
static_assert(sizeof(MPTableInfo) == FERX_MP_TABLE_INFO_SIZE);
static_assert(sizeof(HostSysInfo) == FERX_HOST_SYS_INFO_SIZE);
static_assert(sizeof(RCITableInfo) == FERX_RCI_TABLE_INFO_SIZE);
static_assert(sizeof(HostInfo) == FERX_HOST_INFO_SIZE);

namespace ktr::fw {

namespace {

constexpr u64 kFourGiB = 0x100000000ull;

bool scan_window(u32 base, u32 source) {
  TrialNote note;
  bool found = scan_firmware_segment(base, note) == 0;
  source_report_trial(source, note, base);
  return found;
}

// The memory scans: the BIOS window, then the window at the address the EFI
// system table gives (the BIOS window again when it gives none). A table
// with only an "SMBIOS3" line, or whose "SMBIOS" window gave nothing, has
// the window at its 64-bit entry point scanned too, when this process can
// reach it.
bool found_in_memory() {
  if (scan_window(kBiosWindowBase, SMBIOS_SOURCE_BIOS_WINDOW)) return true;
  EfiSystab systab = read_efi_systab();
  if (!systab.opened) {
    source_report_trial(SMBIOS_SOURCE_EFI_TABLE_ADDRESS, TrialNote{SMBIOS_TRIAL_NOT_OPENED, systab.openError});
    return false;
  }
  if (systab.smbios || !systab.smbios3) {
    if (scan_window(systab.smbios.value_or(kBiosWindowBase), SMBIOS_SOURCE_EFI_TABLE_ADDRESS)) return true;
  }
  if (!systab.smbios3 || (systab.smbios && *systab.smbios == *systab.smbios3)) return false;
  if (*systab.smbios3 > kFourGiB - kWindowSize) {
    source_report_trial(SMBIOS_SOURCE_EFI_TABLE_ADDRESS, TrialNote{SMBIOS_TRIAL_ABOVE_4GIB, 0});
    return false;
  }
  return scan_window(static_cast<u32>(*systab.smbios3), SMBIOS_SOURCE_EFI_TABLE_ADDRESS);
}

// The device files; with a table from them, the source that gave it.
bool found_in_device_files(DiscoveryRecords& records) {
  DeviceFileTrials trials;
  s32 status = attach_device_files(records.entryPoint, &records.smbiosInfo, &records.hostInfo, &records.hostSysInfo,
                                   &records.rciInfo, trials);
  source_report_trial(trials.fileSource, trials.file);
  if (trials.dmiTried) source_report_trial(SMBIOS_SOURCE_KERNEL_DMI_EXPORT, trials.dmi);
  return status == 0;
}

}  // namespace

}  // namespace ktr::fw

extern "C" {

s32 SMBIOSAttach(void) {
  namespace fw = ktr::fw;
  fw::DiscoveryRecords& records = fw::discovery_records();
  records.hostInfo = HostInfo{};
  records.hostSysInfo = HostSysInfo{};
  InitRCITableInfo(&records.rciInfo);
  fw::source_report_begin();
  if (fw::found_in_memory()) {
    fw::set_smbios_access_mode(SMBIOS_ACCESS_PHYSICAL_MEMORY);
  } else {
    if (!fw::found_in_device_files(records)) return KTR_FAILED;
    fw::set_smbios_access_mode(SMBIOS_ACCESS_DEVICE_FILES);
  }
  UpdateGlobalSMBIOSData(&records.hostInfo, &records.hostSysInfo, &records.smbiosInfo, records.entryPoint,
                         &records.mpInfo, &records.rciInfo);
  return 0;
}

s32 SMBIOSPhysMemDetach(void) { return 0; }

s32 SMBIOSOSDetach(void) { return 0; }

s32 SMBIOSDetach(void) {
  switch (ktr::fw::smbios_access_mode()) {
    case SMBIOS_ACCESS_PHYSICAL_MEMORY: SMBIOSPhysMemDetach(); break;
    case SMBIOS_ACCESS_DEVICE_FILES: SMBIOSOSDetach(); break;
    default: break;
  }
  return 0;
}

void UpdateGlobalSMBIOSData(const HostInfo* hostInfo, const HostSysInfo* hostSysInfo,
                            const SMBIOSTableInfo* smbiosInfo, const u8* entryPointCopy, const MPTableInfo* mpInfo,
                            const RCITableInfo* rciInfo) {
  UHBASDeviceContext* context = pUHCDG;
  if (context == nullptr) return;
  // The entry point copy stays with the discovery: the context has no room
  // for it.
  (void)entryPointCopy;
  if (hostInfo != nullptr) std::memcpy(context->hostInfo, hostInfo, sizeof *hostInfo);
  if (hostSysInfo != nullptr) std::memcpy(context->hostSysInfo, hostSysInfo, sizeof *hostSysInfo);
  if (smbiosInfo != nullptr) std::memcpy(context->smbiosTableInfo, smbiosInfo, sizeof *smbiosInfo);
  if (mpInfo != nullptr) std::memcpy(context->mpTableInfo, mpInfo, sizeof *mpInfo);
  if (rciInfo != nullptr) std::memcpy(context->rciTableInfo, rciInfo, sizeof *rciInfo);
}

}  // extern "C"

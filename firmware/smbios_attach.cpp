// The discovery of the firmware tables at user-mode attach: the BIOS window,
// then the SMBIOS address of the EFI system table, then the firmware device
// files. What it finds goes into the user-mode device context.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>

#include <cstring>

#include "firmware/discovery_records.h"
#include "firmware/efi_systab.h"
#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"

static_assert(sizeof(SMBIOSTableInfo) == FERX_SMBIOS_TABLE_INFO_SIZE);
static_assert(sizeof(MPTableInfo) == FERX_MP_TABLE_INFO_SIZE);
static_assert(sizeof(HostSysInfo) == FERX_HOST_SYS_INFO_SIZE);
static_assert(sizeof(RCITableInfo) == FERX_RCI_TABLE_INFO_SIZE);
static_assert(sizeof(HostInfo) == FERX_HOST_INFO_SIZE);

namespace ktr::fw {

namespace {

// The memory scans: the BIOS window, then the window at the address the EFI
// system table gives (the BIOS window again when it gives none).
bool found_in_memory() {
  if (ScanFirmwareSegment(kBiosWindowBase) == 0) return true;
  std::optional<u32> address = efi_smbios_address(kBiosWindowBase);
  return address && ScanFirmwareSegment(*address) == 0;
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
  if (fw::found_in_memory()) {
    fw::set_smbios_access_mode(SMBIOS_ACCESS_PHYSICAL_MEMORY);
  } else {
    if (SMBIOSOSAttach(records.entryPoint, &records.smbiosInfo, &records.hostInfo, &records.hostSysInfo,
                       &records.rciInfo, nullptr) != 0) {
      return KTR_FAILED;
    }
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

// Table reads for the request dispatcher, from where the attach found the
// tables: physical memory, or the firmware device files (the address is
// then an offset within the file). A table from the kernel's DMI export is
// read from its DMI file; that export has no routing or RCI table.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/tables.h>

#include "firmware/device_file_io.h"
#include "firmware/discovery_records.h"
#include "firmware/dmi_export.h"
#include "firmware/source_report.h"

namespace {

using DeviceFileRead = u32 (*)(u32, void*, u32);

bool from_dmi_export() { return ktr::fw::table_source() == SMBIOS_SOURCE_KERNEL_DMI_EXPORT; }

u32 read_dmi_table(u32 address, void* buffer, u32 length) {
  if (buffer == nullptr) return 0;
  return ktr::fw::ReadDeviceFileAt(ktr::fw::kDmiTableFile, address, buffer, length) == 0 ? 1 : 0;
}

u32 no_table(u32, void*, u32) { return 0; }

u32 read_table(u32 address, void* buffer, u32 length, DeviceFileRead fromFile, DeviceFileRead fromDmiExport) {
  switch (ktr::fw::smbios_access_mode()) {
    case SMBIOS_ACCESS_PHYSICAL_MEMORY: return PhysicalMemoryRead(address, buffer, length) == TRUE ? 1 : 0;
    case SMBIOS_ACCESS_DEVICE_FILES:
      return from_dmi_export() ? fromDmiExport(address, buffer, length) : fromFile(address, buffer, length);
    default: return 0;
  }
}

}  // namespace

extern "C" {

u32 SMBIOSSmbiosTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSSmbiosTableRead, read_dmi_table);
}

u32 SMBIOSPciIrqTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSPciIrqTableRead, no_table);
}

u32 SMBIOSRciTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSRciTableRead, no_table);
}

u32 SMBIOSRciTableWrite(u32 address, const void* buffer, u32 length) {
  switch (ktr::fw::smbios_access_mode()) {
    case SMBIOS_ACCESS_PHYSICAL_MEMORY: return PhysicalMemoryWrite(address, buffer, length) == TRUE ? 1 : 0;
    case SMBIOS_ACCESS_DEVICE_FILES: return from_dmi_export() ? 0 : SMBIOSOSRciTableWrite(address, buffer, length);
    default: return 0;
  }
}

}  // extern "C"

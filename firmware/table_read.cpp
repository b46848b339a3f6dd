// Table reads for the request dispatcher, from where the attach found the
// tables: physical memory, or the firmware device files (the address is
// then an offset within the file).
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/tables.h>

#include "firmware/discovery_records.h"

namespace {

using DeviceFileRead = u32 (*)(u32, void*, u32);

u32 read_table(u32 address, void* buffer, u32 length, DeviceFileRead fromFile) {
  switch (ktr::fw::smbios_access_mode()) {
    case SMBIOS_ACCESS_PHYSICAL_MEMORY: return PhysicalMemoryRead(address, buffer, length) == TRUE ? 1 : 0;
    case SMBIOS_ACCESS_DEVICE_FILES: return fromFile(address, buffer, length);
    default: return 0;
  }
}

}  // namespace

extern "C" {

u32 SMBIOSSmbiosTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSSmbiosTableRead);
}

u32 SMBIOSPciIrqTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSPciIrqTableRead);
}

u32 SMBIOSRciTableRead(u32 address, void* buffer, u32 length) {
  return read_table(address, buffer, length, SMBIOSOSRciTableRead);
}

u32 SMBIOSRciTableWrite(u32 address, const void* buffer, u32 length) {
  switch (ktr::fw::smbios_access_mode()) {
    case SMBIOS_ACCESS_PHYSICAL_MEMORY: return PhysicalMemoryWrite(address, buffer, length) == TRUE ? 1 : 0;
    case SMBIOS_ACCESS_DEVICE_FILES: return SMBIOSOSRciTableWrite(address, buffer, length);
    default: return 0;
  }
}

}  // extern "C"

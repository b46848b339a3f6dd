// The hardware and firmware back ends the request dispatcher serves requests
// from. The dispatcher reaches them through this one table so that a back end
// that is not part of a build, or that a test replaces, changes nothing in the
// dispatcher; a missing entry makes its requests unsupported.
#pragma once

#include <ktrbas/device/pci.h>
#include <ktrbas/types.h>

namespace ktr {

struct DispatcherBackends {
  booln (*physical_memory_read)(u32 address, void* buffer, u32 length);
  s32 (*cmos_byte_read)(u8 offset, u8* value, u32 indexPort, u32 dataPort);
  s32 (*cmos_byte_write)(u8 offset, u8 value, u32 indexPort, u32 dataPort);
  s32 (*port_write8)(u16 port, u8 value);
  u8 (*port_read8)(u16 port);

  s32 (*pci_find_device)(u8 highestBus, u32 id, u16 index, PCIAddress* found);
  s32 (*pci_find_class_code)(u8 highestBus, u32 classCode, u16 index, PCIAddress* found);
  s32 (*pci_config_read)(const PCIAddress* address, void* buffer);
  s32 (*pci_config_write)(const PCIAddress* address, const void* buffer);
  // The whole VPD of a function into reply (room bytes); *limit the most
  // bytes accepted, set with *length to the VPD's length on success.
  s32 (*pci_vpd_read)(u8 bus, u8 device, u8 function, u8* reply, u32 room, u32* limit, u32* length);

  s32 (*apm_command)(u8* buffer, u32 size);

  // Table reads and writes: non-zero when done.
  u32 (*smbios_table_read)(u32 address, void* buffer, u32 length);
  u32 (*pci_irq_table_read)(u32 address, void* buffer, u32 length);
  u32 (*rci_table_read)(u32 address, void* buffer, u32 length);
  u32 (*rci_table_write)(u32 address, const void* buffer, u32 length);
  s32 (*smbios_get_struct)(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle);
};

// The back ends in use.
const DispatcherBackends& dispatcher_backends();

}  // namespace ktr

namespace ktr::test {

// Puts a table of back ends in place of the built-in one; nullptr restores it.
void set_dispatcher_backends(const DispatcherBackends* backends);

}  // namespace ktr::test

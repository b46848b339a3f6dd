// The hardware and firmware back ends the request dispatcher serves requests
// from. The dispatcher reaches them through this one table so that a back end
// that is not part of a build, or that a test replaces, changes nothing in the
// dispatcher; a missing entry makes its requests unsupported.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// A PCI function and a range of its configuration registers.
struct PciAddress {
  u32 offset;
  u32 length;
  u8 bus;
  u8 device;
  u8 function;
} __attribute__((packed));
static_assert(sizeof(PciAddress) == 11);

struct DispatcherBackends {
  booln (*physical_memory_read)(u32 address, void* buffer, u32 length);
  s32 (*cmos_byte_read)(u8 offset, u8* value, u32 indexPort, u32 dataPort);
  s32 (*cmos_byte_write)(u8 offset, u8 value, u32 indexPort, u32 dataPort);
  s32 (*port_write8)(u16 port, u8 value);
  u8 (*port_read8)(u16 port);

  s32 (*pci_find_device)(u8 highestBus, u32 id, u16 index, PciAddress* found);
  s32 (*pci_find_class_code)(u8 highestBus, u32 classCode, u16 index, PciAddress* found);
  s32 (*pci_config_read)(PciAddress* address, void* buffer);
  s32 (*pci_config_write)(PciAddress* address, const void* buffer);
  s32 (*pci_config_open)(PciAddress* address, u16 mode, void** opened);
  void (*pci_config_close)(void* opened);
  s32 (*pci_config_lock)();
  s32 (*pci_config_unlock)();
  s32 (*pci_config_read_opened_locked)(PciAddress* address, void* opened, void* buffer);
  s32 (*pci_config_write_opened_locked)(PciAddress* address, void* opened, const void* buffer);

  s32 (*apm_command)(u8* buffer, u32 size);

  booln (*smbios_table_read)(u32 address, void* buffer, u32 length);
  booln (*pci_irq_table_read)(u32 address, void* buffer, u32 length);
  booln (*rci_table_read)(u32 address, void* buffer, u32 length);
  booln (*rci_table_write)(u32 address, const void* buffer, u32 length);
  s32 (*smbios_get_struct)(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle);
};

// The back ends in use.
const DispatcherBackends& dispatcher_backends();

}  // namespace ktr

namespace ktr::test {

// Puts a table of back ends in place of the built-in one; nullptr restores it.
void set_dispatcher_backends(const DispatcherBackends* backends);

}  // namespace ktr::test

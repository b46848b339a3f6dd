/*
 * Picks the table of functions that requests are served through: a constant built-in one, unless
 * an atomically stored pointer names a replacement.
 */
#include "device/dispatcher_backends.h"

#include <ktrbas/device/apm.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/tables.h>

#include "device/pci_vpd.h"

#include <atomic>

namespace {

// The back ends this build links; an entry stays empty until its layer is
// part of the library.
constexpr ktr::DispatcherBackends kBuiltIn = {
    .physical_memory_read = PhysicalMemoryRead,
    .cmos_byte_read = CMOSByteRead,
    .cmos_byte_write = CMOSByteWrite,
    .port_write8 = U8PortWrite,
    .port_read8 = U8PortRead,
    .pci_find_device = PCIFindDevice,
    .pci_find_class_code = PCIFindClassCode,
    .pci_config_read = PCIConfigSpaceRead,
    .pci_config_write = PCIConfigSpaceWrite,
    .pci_vpd_read = ktr::read_pci_vpd,
    .apm_command = APMCommand,
    .smbios_table_read = SMBIOSSmbiosTableRead,
    .pci_irq_table_read = SMBIOSPciIrqTableRead,
    .rci_table_read = SMBIOSRciTableRead,
    .rci_table_write = SMBIOSRciTableWrite,
    .smbios_get_struct = SMBIOSGetStruct,
};

std::atomic<const ktr::DispatcherBackends*> g_replacement{nullptr};

}  // namespace

namespace ktr {

const DispatcherBackends& dispatcher_backends() {
  // Acquire pairs with the release store in the setter, so entries filled in before the table was
  // published are visible here.
  const DispatcherBackends* replacement = g_replacement.load(std::memory_order_acquire);
  return replacement != nullptr ? *replacement : kBuiltIn;
}

}  // namespace ktr

namespace ktr::test {

// Keeps the pointer, not a copy, so the table must outlive its use. It replaces the built-in table
// whole: an entry left null there does not fall back to the built-in one.
void set_dispatcher_backends(const DispatcherBackends* backends) {
  g_replacement.store(backends, std::memory_order_release);
}

}  // namespace ktr::test

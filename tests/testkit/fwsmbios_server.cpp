/*
 * Connects the library's request dispatcher to its real table, memory, CMOS and port functions
 * over a simulated machine. The constructor installs a fresh context record, the request function
 * and the back ends. attach then discovers the tables and fills the record's caches by requests
 * through that path, and the destructor puts the previous pointers back.
 */
#include "testkit/fwsmbios_server.h"

#include <ktrbas/device/dispatcher.h>
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/sync.h>

namespace ktr::testkit {
namespace {

booln memory_read(u32 address, void* buffer, u32 length) { return PhysicalMemoryRead(address, buffer, length); }

DispatcherBackends firmware_backends() {
  DispatcherBackends backends{};
  backends.physical_memory_read = memory_read;
  backends.cmos_byte_read = CMOSByteRead;
  backends.cmos_byte_write = CMOSByteWrite;
  backends.port_write8 = U8PortWrite;
  backends.port_read8 = U8PortRead;
  backends.smbios_table_read = SMBIOSSmbiosTableRead;
  backends.pci_irq_table_read = SMBIOSPciIrqTableRead;
  backends.rci_table_read = SMBIOSRciTableRead;
  backends.rci_table_write = SMBIOSRciTableWrite;
  backends.smbios_get_struct = SMBIOSGetStruct;
  return backends;
}

// Kept for the whole program, since the dispatcher is given its address.
const DispatcherBackends kFirmwareBackends = firmware_backends();

}  // namespace

SimulatedServer::SimulatedServer()
    : ports(install_pc_ports(machine.sim.machine)), savedRecord_(pMHCDG), savedRequest_(pfnUHDeviceIOControlG) {
  record.deviceHandle = 2;
  // The context data lock of a module attach: the cache fetches and the
  // lookups take it.
  record.pContextDataLock = SMMutexCreate(nullptr);
  pMHCDG = &record;
  pfnUHDeviceIOControlG = UHBASDeviceIoControl;
  test::set_dispatcher_backends(&kFirmwareBackends);
}

SimulatedServer::~SimulatedServer() {
  test::set_dispatcher_backends(nullptr);
  pMHCDG = savedRecord_;
  pfnUHDeviceIOControlG = savedRequest_;
  // Destroyed last, when the library's global pointer no longer leads to this record.
  SMMutexDestroy(record.pContextDataLock);
}

bool SimulatedServer::attach() {
  if (SMBIOSAttach() != 0) return false;
  if (SMBIOSGetHostSysInfo() != 0) return false;
  // Only the two calls above decide the result; what these fetches return is ignored.
  SMBIOSGetTableInfo();
  MPSGetTableInfoStruct();
  InitCPUNumPosBitmap();
  return true;
}

}  // namespace ktr::testkit

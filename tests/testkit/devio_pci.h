// The simulated PCI functions of a test, and the bytes of VPD resources.
#pragma once

#include <ktrbas/device/pci.h>

#include <string>
#include <vector>

#include "sim/pci_bus.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace ktr::testkit {

// A simulated server with a PCI bus and the PCI lock attached.
struct PciMachine {
  SimMachine sim;
  sim::PciBus pci{sim.machine.files()};
  AttachedPciLock lock;
};

inline PCIAddress pci_range(sim::PciLocation at, u32 offset, u32 length) {
  return PCIAddress{offset, length, at.bus, at.device, at.function};
}

// A large VPD resource: its tag, 16-bit length and data.
std::vector<u8> vpd_large_resource(u8 tag, const std::string& data);
// The end tag.
inline std::vector<u8> vpd_end() { return {0x78}; }
std::vector<u8> concat(std::initializer_list<std::vector<u8>> parts);

}  // namespace ktr::testkit

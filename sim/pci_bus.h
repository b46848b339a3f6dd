// The machine's PCI functions as the kernel shows them: the list
// "/proc/bus/pci/devices" (one line per function, in bus, device, function
// order) and one configuration file "/proc/bus/pci/BB/DD.F" per function.
// On a VMkernel host a function may instead, or as well, have a text copy
// of its configuration space under "/opt/quon/pciconfig/BB/DD.F".
//
//   ktr::sim::PciBus pci(machine.files());
//   auto& bridge = pci.add({0, 0, 0}, 0xF1A7, 0x3B10, 0x060000);
//   auto& nic = pci.add({2, 1, 0}, 0xF2C4, 0x5A21, 0x020000);
//   nic.add_vpd(vpd, 2);
//   pci.add_vmkernel_text(nic);       // the text copy
//   pci.remove_proc_file(nic);        // ... and no kernel file
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/file_table.h"
#include "sim/pci_function.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class PciBus {
 public:
  explicit PciBus(FileTable& files);
  PciBus(const PciBus&) = delete;
  PciBus& operator=(const PciBus&) = delete;

  // A function, listed and given its configuration file.
  PciFunction& add(PciLocation location, uint16_t vendor, uint16_t device, uint32_t class_code,
                   size_t config_size = PciFunction::kHeaderSize);
  // The function stays listed but its configuration file is gone.
  void remove_proc_file(const PciFunction& function);
  // The function's configuration space as VMkernel text: two hexadecimal
  // digits per byte, sixteen to a line.
  void add_vmkernel_text(const PciFunction& function);

  static std::string proc_path(PciLocation location);
  static std::string vmkernel_text_path(PciLocation location);
  static constexpr const char* kDeviceListPath = "/proc/bus/pci/devices";
  // The text form of bytes as the VMkernel host writes it.
  static std::string vmkernel_text(const std::vector<uint8_t>& bytes);

  // The list's text as the kernel would show it now.
  std::string device_list() const;

 private:
  FileTable& files_;
  mutable Mutex mutex_;
  std::vector<std::shared_ptr<PciFunction>> functions_;  // in location order
};

}  // namespace ktr::sim

/*
 * Keeps a machine's PCI functions in location order and publishes them through a FileTable. A
 * function's configuration file shares ownership of the function and forwards transfers to it, so
 * a write or a VPD poll through the file acts on the same state that add's caller holds. The
 * device list is rebuilt from the bus at each read, while the VMkernel text is a snapshot taken
 * when it is added. mutex_ guards the function vector alone; each function locks its own bytes.
 */
#include "sim/pci_bus.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "sim/sim_file.h"
#include "sim/text_file.h"

namespace ktr::sim {

namespace {

// "/proc/bus/pci/BB/DD.F": the function's configuration space, as long as
// the kernel offers it (256 bytes, or 4096 with extended space).
class ProcPciFunctionFile : public SimFile {
 public:
  explicit ProcPciFunctionFile(std::shared_ptr<PciFunction> function) : function_(std::move(function)) {}
  ssize_t read_at(void* buf, size_t count, off_t offset) override { return function_->read(buf, count, offset); }
  ssize_t write_at(const void* buf, size_t count, off_t offset) override {
    return function_->write(buf, count, offset);
  }
  off_t size() override { return static_cast<off_t>(function_->config_size()); }

 private:
  std::shared_ptr<PciFunction> function_;
};

// "/proc/bus/pci/devices", made from the bus's functions at each read.
class ProcPciDeviceListFile : public SimFile {
 public:
  explicit ProcPciDeviceListFile(const PciBus& bus) : bus_(bus) {}
  int check_open(int access_mode) override { return access_mode == O_RDONLY ? 0 : -EACCES; }
  ssize_t read_at(void* buf, size_t count, off_t offset) override {
    std::string text = bus_.device_list();
    return read_from(text.data(), text.size(), buf, count, offset);
  }
  mode_t mode() override { return S_IFREG | 0444; }

 private:
  // Not an owner: the bus must stay alive for as long as this file can be read.
  const PciBus& bus_;
};

std::string location_path(const char* directory, PciLocation location) {
  char path[64];
  // NOLINTNEXTLINE(cert-err33-c): the modelled directories are short constants
  std::snprintf(path, sizeof path, "%s/%02x/%02x.%d", directory, location.bus, location.device, location.function);
  return path;
}

}  // namespace

PciBus::PciBus(FileTable& files) : files_(files) {
  files_.add(kDeviceListPath, std::make_shared<ProcPciDeviceListFile>(*this));
}

PciFunction& PciBus::add(PciLocation location, uint16_t vendor, uint16_t device, uint32_t class_code,
                         size_t config_size) {
  auto function = std::make_shared<PciFunction>(location, vendor, device, class_code, config_size);
  files_.add(proc_path(location), std::make_shared<ProcPciFunctionFile>(function));
  std::lock_guard lock(mutex_);
  // Finds the first function at or after the new location, so inserting there keeps the order: {0,
  // 0x1F, 0} has word 0x00F8 and goes before {2, 0, 0}, word 0x0200. A function at the same
  // location is replaced, not listed twice.
  auto at = std::find_if(functions_.begin(), functions_.end(),
                         [&](const auto& listed) { return listed->location().word() >= location.word(); });
  if (at != functions_.end() && (*at)->location() == location) {
    *at = function;
  } else {
    functions_.insert(at, function);
  }
  return *function;
}

void PciBus::remove_proc_file(const PciFunction& function) { files_.remove(proc_path(function.location())); }

void PciBus::add_vmkernel_text(const PciFunction& function) {
  files_.add_text(vmkernel_text_path(function.location()), vmkernel_text(function.config()));
}

std::string PciBus::proc_path(PciLocation location) { return location_path("/proc/bus/pci", location); }

std::string PciBus::vmkernel_text_path(PciLocation location) {
  return location_path("/opt/quon/pciconfig", location);
}

std::string PciBus::vmkernel_text(const std::vector<uint8_t>& bytes) {
  std::string text;
  char number[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(number, sizeof number, "%02x", bytes[i]);  // NOLINT(cert-err33-c): two hex digits and the terminator
    text += number;
    // A line ends after the sixteenth byte or the last one; one test covers both, so 256 bytes
    // give 16 lines with no empty line at the end.
    text += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
  }
  return text;
}

std::string PciBus::device_list() const {
  std::lock_guard lock(mutex_);
  std::string text;
  char line[256];
  for (const auto& function : functions_) {
    // Location, IDs, interrupt line, then base addresses and sizes (none here).
    int n = std::snprintf(line, sizeof line, "%04x\t%04x%04x\t%x", function->location().word(), function->vendor(),
                          function->device(), function->u8_at(0x3C));
    // For {2, 1, 0} with IDs 0x14E4 and 0x1659 the line starts 0208, 14e41659, 0, separated by
    // tabs.
    text.append(line, static_cast<size_t>(n));
    for (int field = 0; field < 14; ++field) text += "\t               0";
    // The kernel puts a driver name after this last tab; here the field stays empty.
    text += "\t\n";
  }
  return text;
}

}  // namespace ktr::sim

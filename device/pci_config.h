// Paths of the PCI configuration files, shared by the PCI back end.
#pragma once

#include <ktrbas/device/pci.h>

#include <cstddef>

namespace ktr {

// "/proc/bus/pci/devices": one line per function the kernel knows.
inline constexpr const char* kPciDeviceListFormat = "%s/devices";
// The per-function file: bus and device as two lowercase hexadecimal digits,
// the function as a decimal digit.
inline constexpr const char* kPciFunctionPathFormat = "%s/%02x/%02x.%d";
// The VMkernel host's text copies of configuration space.
inline constexpr const char* kPciVmkernelTextDirectory = "/opt/quon/pciconfig";

// Formats the file path of a function under a directory; false when it does
// not fit the capacity.
bool pci_function_path(const char* directory, u8 bus, u8 device, u8 function, char* path, size_t capacity);

// An open function closed at scope end.
class OpenedFunction {
 public:
  OpenedFunction(const PCIAddress* address, u16 mode) : status_(PCIConfigSpaceOpen(address, mode, &opened_)) {}
  ~OpenedFunction() {
    if (opened_ != nullptr) PCIConfigSpaceClose(opened_);
  }
  OpenedFunction(const OpenedFunction&) = delete;
  OpenedFunction& operator=(const OpenedFunction&) = delete;
  s32 status() const { return status_; }
  PCIOpenFunction* get() const { return opened_; }

 private:
  PCIOpenFunction* opened_ = nullptr;
  s32 status_;
};

// The PCI lock for the life of a scope; declared after the open function,
// so it is released before the file is closed. Code that runs before the
// user-mode attach made the lock still reaches the files, unserialised.
class PciLockScope {
 public:
  PciLockScope() : locked_(PCIConfigSpaceLock() == 0) {}
  ~PciLockScope() {
    if (locked_) PCIConfigSpaceUnLock();
  }
  PciLockScope(const PciLockScope&) = delete;
  PciLockScope& operator=(const PciLockScope&) = delete;

 private:
  bool locked_;
};

}  // namespace ktr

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

}  // namespace ktr

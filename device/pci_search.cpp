// Searches of configuration space: every function of every bus up to the
// highest one, in bus, device, function order, probed through its file.
#include "common/little_endian.h"
#include "device/pci_config.h"

namespace {

constexpr unsigned kDevicesPerBus = 32;
constexpr unsigned kFunctionsPerDevice = 8;
constexpr u32 kIdRegister = 0x00;
constexpr u32 kClassRegister = 0x08;  // revision in the low byte, class code above

// Reads the 32-bit register at offset of the function named by probe.
bool read_register(PCIAddress* probe, u32 offset, u32* value) {
  probe->regOffset = offset;
  probe->length = sizeof *value;
  u8 bytes[4];
  if (PCIConfigSpaceRead(probe, bytes) != 0) return false;
  *value = ktr::load_le32(bytes);
  return true;
}

// The index-th function (from 0) for which matches(probe) holds.
template <typename Matches>
s32 find_function(u8 highest_bus, u16 index, PCIAddress* found, Matches matches) {
  if (found == nullptr) return -1;
  u32 counted = 0;
  PCIAddress probe{};
  for (unsigned bus = 0; bus <= highest_bus; ++bus) {
    for (unsigned device = 0; device < kDevicesPerBus; ++device) {
      for (unsigned function = 0; function < kFunctionsPerDevice; ++function) {
        probe.bus = static_cast<u8>(bus);
        probe.device = static_cast<u8>(device);
        probe.function = static_cast<u8>(function);
        if (!matches(&probe)) continue;
        if (counted == index) {
          *found = probe;
          return 0;
        }
        ++counted;
      }
    }
  }
  return KTR_NOT_PRESENT;
}

}  // namespace

extern "C" {

s32 PCIFindDevice(u8 highestBus, u32 id, u16 index, PCIAddress* found) {
  return find_function(highestBus, index, found, [id](PCIAddress* probe) {
    u32 value;
    return read_register(probe, kIdRegister, &value) && value == id;
  });
}

s32 PCIFindClassCode(u8 highestBus, u32 classCode, u16 index, PCIAddress* found) {
  return find_function(highestBus, index, found, [classCode](PCIAddress* probe) {
    u32 value;
    return read_register(probe, kIdRegister, &value) && read_register(probe, kClassRegister, &value) &&
           value >> 8 == classCode;
  });
}

}  // extern "C"

// Searches of configuration space: every function of every bus up to the
// highest one, in bus, device, function order, probed through its file.
#include "common/little_endian.h"
#include "device/pci_config.h"

namespace {

constexpr unsigned kDevicesPerBus = 32;
constexpr unsigned kFunctionsPerDevice = 8;
constexpr u32 kIdRegister = 0x00;
constexpr u32 kClassRegister = 0x08;  // revision in the low byte, class code above

// What PCIConfigSpaceRead gives for a well-formed record when the function's
// open could not get its memory (its other failures have statuses of their
// own). A search that skipped such a function could report a later one as
// the index-th match, so the search ends with this status instead.
constexpr s32 kReadOutOfMemory = -1;

// Reads the 32-bit register at offset of the function named by probe: 0,
// or the read's failure status.
s32 read_register(PCIAddress* probe, u32 offset, u32* value) {
  probe->regOffset = offset;
  probe->length = sizeof *value;
  u8 bytes[4];
  if (s32 status = PCIConfigSpaceRead(probe, bytes)) return status;
  *value = ktr::load_le32(bytes);
  return 0;
}

// The outcome of testing one function: it matches, or not, or the search
// must end with status.
struct Probe {
  bool matches;
  s32 status;
};

// A read that failed skips the function, unless it failed for lack of memory.
Probe failed_read(s32 status) { return {false, status == kReadOutOfMemory ? status : 0}; }

// The index-th function (from 0) for which test(probe) matches.
template <typename Test>
s32 find_function(u8 highest_bus, u16 index, PCIAddress* found, Test test) {
  if (found == nullptr) return -1;
  u32 counted = 0;
  PCIAddress probe{};
  for (unsigned bus = 0; bus <= highest_bus; ++bus) {
    for (unsigned device = 0; device < kDevicesPerBus; ++device) {
      for (unsigned function = 0; function < kFunctionsPerDevice; ++function) {
        probe.bus = static_cast<u8>(bus);
        probe.device = static_cast<u8>(device);
        probe.function = static_cast<u8>(function);
        Probe outcome = test(&probe);
        if (outcome.status != 0) return outcome.status;
        if (!outcome.matches) continue;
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
    if (s32 status = read_register(probe, kIdRegister, &value)) return failed_read(status);
    return Probe{value == id, 0};
  });
}

s32 PCIFindClassCode(u8 highestBus, u32 classCode, u16 index, PCIAddress* found) {
  return find_function(highestBus, index, found, [classCode](PCIAddress* probe) {
    u32 value;
    if (s32 status = read_register(probe, kIdRegister, &value)) return failed_read(status);
    if (s32 status = read_register(probe, kClassRegister, &value)) return failed_read(status);
    return Probe{value >> 8 == classCode, 0};
  });
}

}  // extern "C"

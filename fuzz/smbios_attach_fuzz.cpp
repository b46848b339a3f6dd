// Fuzz target: the firmware table discovery over a simulated machine whose
// BIOS window, structure table and firmware device files come from the
// input. The first byte picks the machine kind; the rest is split between
// the window at 0xF0000 and what lies at the structure table's usual place.
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>
#include <ktrbas/support/attach.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/discovery_records.h"
#include "sim/firmware_image.h"
#include "sim/installed_host.h"
#include "sim/sim_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ktr::sim::SimHost machine;
  ktr::sim::InstalledHost installed(machine);
  u32 previousOs = gOSType;
  UHBASDeviceContext context{};
  UHBASDeviceContext* previousContext = pUHCDG;
  pUHCDG = &context;
  ktr::fw::discovery_records() = ktr::fw::DiscoveryRecords{};

  u8 kind = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = rest.size() / 2;
  if (kind & 1) {
    // Firmware device files: VMware ESX layout or read from the start.
    gOSType = (kind & 2) ? KTR_OS_TYPE_VMWARE_ESX : KTR_OS_TYPE_LINUX;
    machine.files().add_bytes(ktr::sim::kSmbiosDeviceFile, rest.substr(0, split), split);
    machine.files().add_bytes(ktr::sim::kRciDeviceFile, rest.substr(split), rest.size() - split);
    machine.files().add_bytes(ktr::sim::kPirDeviceFile, rest, rest.size());
  } else {
    gOSType = KTR_OS_TYPE_LINUX;
    machine.memory().place(0xF0000, rest.substr(0, split < 0x10000 ? split : 0x10000));
    machine.memory().place(0x90000, rest.substr(split));
  }
  if (AttachMemIO() == TRUE) {
    SMBIOSAttach();
    DetachMemIO();
  }
  pUHCDG = previousContext;
  gOSType = previousOs;
  return 0;
}

// The VPD walk on a simulated PCI function whose configuration space and VPD
// come from the input: capabilities before the VPD one, the VPD's bytes and
// its delay, then raw stores anywhere in the header (a broken or looping
// capability list, a wrong header type). The reply must stay inside the room
// given; with the header left alone, status, length and bytes must be those
// of the VPD's resource list.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/pci_vpd.h"
#include "fuzz_support.h"
#include "testkit/devio_pci.h"

using namespace ktr::fuzz;

namespace {

constexpr ktr::sim::PciLocation kAt{3, 1, 0};

// The length of the VPD by its resource list, or the status of a list that
// cannot be walked.
s32 model_length(const std::vector<u8>& vpd, u32* total) {
  auto byte = [&](u32 a) -> u32 { return a < vpd.size() ? vpd[a] : 0xFF; };  // a blank EEPROM past the bytes
  for (u32 address = 0;;) {
    if (address >= 0x8000) return 9;
    u32 tag = byte(address);
    if (tag == 0x82 || tag == 0x90 || tag == 0x91) {
      address += (byte(address + 1) | byte(address + 2) << 8) + 3;
    } else if (tag == 0x78) {
      *total = address + 1;
      return 0;
    } else {
      return 9;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t shape = in.byte();
  u32 room = in.u16le() % 0x2000;
  u32 accepted = in.u16le();
  unsigned delay = shape % 3;
  int capabilitiesBefore = (shape >> 2) % 4;
  int pokes = (shape >> 4) % 8;
  std::vector<std::pair<u8, u8>> stores;
  for (int i = 0; i < pokes; ++i) {
    u8 offset = in.byte();
    stores.emplace_back(offset, in.byte());
  }
  std::string bytes = in.rest();
  std::vector<u8> vpd(bytes.begin(), bytes.end());

  ktr::testkit::PciMachine m;
  ktr::sim::PciFunction& function = m.pci.add(kAt, 0xF2C4, 0x5A21, 0x020000);
  for (int i = 0; i < capabilitiesBefore; ++i) function.add_capability(static_cast<u8>(0x01 + i * 4), 8);
  function.add_vpd(vpd, delay);
  for (auto [offset, value] : stores) function.poke_u8(offset, value);

  u8* reply = static_cast<u8*>(std::malloc(room ? room : 1));
  u32 limit = accepted, length = 0xDEAD;
  s32 status = ktr::read_pci_vpd(kAt.bus, kAt.device, kAt.function, room ? reply : nullptr, room, &limit, &length);
  if (status == 0) {
    check(length <= room && length <= accepted && limit == length, "the VPD fits the room and the limit");
    // A store into the capability (its flag or data register) makes the
    // device hand out other bytes: only an untouched header gives the VPD's.
    for (u32 i = 0; pokes == 0 && i < length; ++i) {
      check(reply[i] == (i < vpd.size() ? vpd[i] : 0xFF), "the reply is the VPD's bytes");
    }
  }
  if (pokes == 0) {
    u32 total = 0;
    s32 expected = model_length(vpd, &total);
    if (expected == 0 && (total > accepted || total > room)) expected = 16;
    check(status == expected, "the walk's status is the resource list's",
          std::to_string(status) + " vs " + std::to_string(expected));
    if (status == 0) check(length == total, "the length is the resource list's");
  }
  std::free(reply);
  return 0;
}

// Structure access and the RCI sub-table walk over tables from the input,
// served through the request path with the records the input claims (a
// structure count and a largest size that may lie). Structures are asked
// for by type and instance or by handle into buffers of exactly the room
// given; what comes back must fit and be bytes of the table. The RCI walk
// must name an entry whose header lies inside the table.
#include <ktrbas/firmware/smbios.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "firmware/rci_subtables.h"
#include "fuzz_support.h"
#include "testkit/fwsmbios_device.h"

using namespace ktr::fuzz;

namespace {

constexpr u32 kTableAddress = 0x000F1000;
constexpr u32 kRciAddress = 0x7F000000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t what = in.byte();
  u16 count = in.byte();
  u16 largest = in.u16le();
  u16 room = in.u16le() % 2048;
  u8 type = in.byte();
  u16 instance = in.byte() % 8;
  u16 handle = in.u16le();
  std::string raw = in.rest();
  std::vector<u8> table(raw.begin(), raw.end());

  ktr::testkit::FirmwareDevice device;
  if (what & 1) {
    device.set_rci_table(kRciAddress, table);
    ktr::fw::RciEntry found{};
    s32 status = ktr::fw::find_rci_entry(type % 16, instance, found);
    check(status == 0 || status == -1, "the RCI walk finds an entry or fails");
    if (status == 0) {
      // The entry's header was read from the table; its length is the
      // table's word and is bounded only where the entry is read or written.
      check(found.address >= kRciAddress && found.address - kRciAddress + 12 <= table.size(),
            "an RCI entry starts inside the table",
            std::to_string(found.address - kRciAddress) + " of " + std::to_string(table.size()));
    }
    return 0;
  }
  device.set_smbios_table(kTableAddress, table, count, largest);
  device.cache_records();
  u8* buffer = static_cast<u8*>(std::malloc(room ? room : 1));
  u16 got = room;
  u16 mode = (what & 2) ? 1 : 2;
  s32 status = SMBIOSGetStruct(&got, buffer, mode, type, instance, handle);
  if (status == 0) {
    check(got <= room && got >= 4, "a structure fits the room");
    check(std::search(table.begin(), table.end(), buffer, buffer + got) != table.end(),
          "a structure is bytes of the table");
    // Its strings, each inside it.
    for (u8 number = 1; number < 8; ++number) {
      const astring* text = SMBIOSFindString(number, &got, buffer);
      if (text == nullptr) break;
      const u8* at = reinterpret_cast<const u8*>(text);
      check(at >= buffer && at < buffer + got && std::memchr(at, 0, buffer + got - at) != nullptr,
            "a string lies inside its structure");
    }
  }
  std::free(buffer);
  return 0;
}

// Table discovery on a simulated machine whose firmware comes partly from the
// input: one of the SMBIOS entry point, the structure table, the "$RCI"
// entry or the RCI table is the input's bytes (checksums made right or left
// as they are), the others those of a sound machine. The attach must give
// one of its results with records that hold together; the two structure
// walks over the table's bytes, in a buffer of exactly their size, must stay
// inside it.
#include <ktrbas/firmware/tables.h>

#include <algorithm>
#include <cstdlib>

#include "firmware/structure_walk.h"
#include "fuzz_support.h"
#include "testkit/fwtables_machine.h"

using namespace ktr::fuzz;
using ktr::sim::Bytes;

namespace {

constexpr uint32_t kEntryPoint = 0xF0100;
constexpr uint32_t kTable = 0x90000;
constexpr uint32_t kRciEntry = 0xF4000;
constexpr uint32_t kRciTable = 0x91000;

ktr::sim::SmbiosTable sample_table() {
  ktr::sim::SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "1.2.3"))
      .add(ktr::sim::system_information("Quon", "Quon System Tarnholme"))
      .add(ktr::sim::system_id_structure(0xFE, 0x0A5B))
      .add(ktr::sim::TokenStructure{}.structure())
      .end_of_table();
  return table;
}

ktr::sim::RciTable sample_rci() {
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable a, b;
  a.body.assign(10, 1);
  b.long_length = true;
  b.body.assign(40, 2);
  rci.sub_tables = {a, b};
  return rci;
}

void touch(void*, const ktr::fw::StructureVisit& visit) {
  // Every byte handed on is read, so that a size past the table shows.
  volatile u8 sink = 0;
  for (u32 i = 0; i < visit.size; ++i) sink = sink + visit.structure[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t which = in.byte();
  u16 count = in.u16le();
  std::string raw = in.rest();
  Bytes given(raw.begin(), raw.end());

  static const ktr::sim::SmbiosTable table = sample_table();
  Bytes ep = ktr::sim::EntryPoint2::for_table(table, kTable).bytes();
  Bytes body = table.bytes();
  ktr::sim::RciEntry entry;
  entry.table_address = kRciTable;
  Bytes rentry = entry.bytes();
  Bytes rci = sample_rci().bytes();
  switch (which % 4) {
    case 0:
      ep = given;
      if ((which & 0x10) && ep.size() >= 31 && ep[5] <= ep.size()) {
        // Sums that match the damage, so that it reaches the lengths and counts.
        ep[21] = ktr::sim::balancing_byte(ep, 16, 15, 21);
        ep[4] = ktr::sim::balancing_byte(ep, 0, ep[5], 4);
      }
      break;
    case 1: body = given; break;
    case 2: rentry = given; break;
    default: rci = given; break;
  }

  {
    ktr::testkit::FirmwareMachine m;
    m.firmware.bytes(kEntryPoint, ep);
    m.firmware.bytes(kTable, body);
    m.firmware.bytes(kRciEntry, rentry);
    m.firmware.bytes(kRciTable, rci);
    s32 status = SMBIOSAttach();
    check(status == 0 || status == KTR_FAILED, "the attach finds the tables or fails", std::to_string(status));
    const ktr::fw::DiscoveryRecords& r = m.records();
    if (status == 0) {
      check(r.smbiosInfo.smbiosPresent == TRUE, "a found table is present");
      check(r.smbiosInfo.largestStructSize <= r.smbiosInfo.structTableLength, "no structure outgrows its table");
      if (r.rciInfo.rciPresent == TRUE && r.rciInfo.rciInvalid == FALSE) {
        check(r.rciInfo.totalLength >= 30 && r.rciInfo.subTableCount >= 2, "a valid RCI table has its header");
      }
    }
  }

  // The walks over the bytes alone, the count as given.
  u8* exact = static_cast<u8*>(std::malloc(given.size() ? given.size() : 1));
  std::copy(given.begin(), given.end(), exact);
  ktr::fw::FirmwareBytes view(given.empty() ? nullptr : exact, given.size());
  ktr::fw::WalkResult byCount = ktr::fw::walk_by_count(view, count, touch, nullptr);
  ktr::fw::WalkResult byLength = ktr::fw::walk_by_length(view, touch, nullptr);
  check(byCount.visited <= count, "the walk by count visits no more than the count");
  check(byCount.largestSize <= given.size() && byLength.largestSize <= given.size(), "no structure outgrows the table");
  check(byLength.visited * 6u <= given.size() + 6, "each structure takes at least six bytes");
  ktr::sim::EntryPoint2 point;
  point.table_length = static_cast<uint16_t>(given.size());
  point.structure_count = count;
  Bytes pointBytes = point.bytes();
  SMBIOSTableInfo info{};
  HostInfo host{};
  HostSysInfo sys{};
  if (!given.empty()) {
    VerifySmbiosTable(exact, pointBytes.data(), &info, &host, &sys, nullptr);
    VerifySmbiosTable2(exact, pointBytes.data(), &info, &host, &sys, nullptr);
  }
  std::free(exact);
  return 0;
}

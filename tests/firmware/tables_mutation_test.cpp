// Mutated firmware: random damage to entry points, structure tables, routing
// and RCI tables must never make the discovery read or write outside its
// buffers (the sanitizer build watches), never hang, and always give one of
// the specified results with records that hold together.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <random>
#include <vector>

#include "firmware/structure_walk.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::Bytes;
using ktr::sim::EntryPoint2;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

constexpr uint32_t kEntryPoint = 0xF0100;
constexpr uint32_t kTable = 0x90000;
constexpr uint32_t kRciEntry = 0xF4000;
constexpr uint32_t kRciTable = 0x91000;
constexpr uint32_t kPir = 0xF5000;

SmbiosTable sample_table() {
  SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "1.2.3"))
      .add(ktr::sim::system_information("Quon", "Quon System Tarnholme"))
      .add(ktr::sim::enclosure("Quon", "PA[ED"))
      .add(ktr::sim::system_id_structure(0xFE, 0x0A5B))
      .add(ktr::sim::TokenStructure{}.structure())
      .end_of_table();
  return table;
}

// Damage of one of several kinds: random bytes changed, a length or count
// field set to a random value, the buffer cut short.
void mutate(Bytes& bytes, std::mt19937& random, const std::vector<size_t>& fields) {
  switch (random() % 4) {
    case 0:
      for (unsigned n = 1 + random() % 4; n > 0 && !bytes.empty(); --n) bytes[random() % bytes.size()] = random();
      break;
    case 1:
      if (!fields.empty()) {
        size_t at = fields[random() % fields.size()];
        if (at + 1 < bytes.size()) {
          bytes[at] = random();
          bytes[at + 1] = (random() % 2) ? random() : 0;
        }
      }
      break;
    case 2:
      if (!bytes.empty()) bytes.resize(random() % bytes.size());
      break;
    default:
      // A zero where a length or terminator was.
      if (!bytes.empty()) bytes[random() % bytes.size()] = 0;
      break;
  }
}

void check_records(const ktr::fw::DiscoveryRecords& r, s32 status) {
  ASSERT_TRUE(status == 0 || status == KTR_FAILED) << status;
  if (status != 0) return;
  EXPECT_EQ(r.smbiosInfo.smbiosPresent, TRUE);
  EXPECT_LE(r.smbiosInfo.largestStructSize, r.smbiosInfo.structTableLength);
  EXPECT_EQ(r.smbiosInfo.reserved, 0);
  if (r.rciInfo.rciPresent == TRUE && r.rciInfo.rciInvalid == FALSE) {
    EXPECT_GE(r.rciInfo.totalLength, 30u);
    EXPECT_GE(r.rciInfo.subTableCount, 2);
  }
  if (r.smbiosInfo.pciIrqTablePresent == TRUE) {
    EXPECT_GT(r.smbiosInfo.pciIrqTableSize, 32u);
    EXPECT_EQ(r.smbiosInfo.pciIrqTableSize % 16, 0u);
  }
}

TEST(TablesMutation, MemoryScanOfDamagedTables) {
  std::mt19937 random(20261222);
  SmbiosTable table = sample_table();
  const Bytes goodEp = EntryPoint2::for_table(table, kTable).bytes();
  const Bytes goodTable = table.bytes();
  ktr::sim::RciEntry entry;
  entry.table_address = kRciTable;
  const Bytes goodEntry = entry.bytes();
  const Bytes goodRci = ktr::testkit::two_sub_table_rci().bytes();
  ktr::sim::PirTable pir;
  pir.slots = 2;
  const Bytes goodPir = pir.bytes();
  for (int round = 0; round < 400; ++round) {
    FirmwareMachine m;
    Bytes ep = goodEp, body = goodTable, rentry = goodEntry, rci = goodRci, p = goodPir;
    switch (round % 5) {
      case 0: mutate(ep, random, {5, 8, 22, 28}); break;
      case 1: mutate(body, random, {1, 1 + 24, 1 + 24 + 1}); break;
      case 2: mutate(rentry, random, {4, 7}); break;
      case 3: mutate(rci, random, {4, 22, 24, 26, 30 + 4, 30 + 8, 45 + 4, 45 + 8}); break;
      default: mutate(p, random, {6}); break;
    }
    // Checksums follow the damage half of the time, so the damage gets past
    // the sums and reaches the lengths and counts.
    if (round % 2 == 0 && ep.size() >= 31 && ep[5] <= ep.size()) {
      ep[21] = ktr::sim::balancing_byte(ep, 16, 15, 21);
      ep[4] = ktr::sim::balancing_byte(ep, 0, ep[5], 4);
    }
    m.firmware.bytes(kEntryPoint, ep);
    m.firmware.bytes(kTable, body);
    m.firmware.bytes(kRciEntry, rentry);
    m.firmware.bytes(kRciTable, rci);
    m.firmware.bytes(kPir, p);
    s32 status = SMBIOSAttach();
    SCOPED_TRACE(round);
    check_records(m.records(), status);
  }
}

TEST(TablesMutation, VmkernelDeviceFilesDamaged) {
  std::mt19937 random(7331);
  SmbiosTable table = sample_table();
  const Bytes goodFile = ktr::sim::vmkernel_smbios_file(EntryPoint2::for_table(table, 0).bytes(), table);
  const Bytes goodRci = ktr::testkit::two_sub_table_rci().bytes();
  const Bytes goodPir = ktr::sim::PirTable{}.bytes();
  for (int round = 0; round < 300; ++round) {
    FirmwareMachine m(4);
    Bytes file = goodFile, rci = goodRci, p = goodPir;
    switch (round % 3) {
      case 0: mutate(file, random, {5, 22, 28, 31 + 1}); break;
      case 1: mutate(rci, random, {4, 22, 24, 26, 34, 38}); break;
      default: mutate(p, random, {6}); break;
    }
    m.firmware.smbios_device_file(file);
    m.firmware.rci_device_file(rci);
    m.firmware.pir_device_file(p);
    auto& r = m.records();
    s32 status = SMBIOSOSAttach(r.entryPoint, &r.smbiosInfo, &r.hostInfo, &r.hostSysInfo, &r.rciInfo, nullptr);
    SCOPED_TRACE(round);
    EXPECT_TRUE(status == 0 || status == KTR_FAILED || status == KTR_DATA_ERROR || status == KTR_OUT_OF_MEMORY)
        << status;
    if (status == 0) check_records(r, 0);
    EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
  }
}

void ignore(void*, const ktr::fw::StructureVisit& visit) {
  // Touch every byte of what the walk hands on, so that a size past the
  // table shows.
  volatile u8 sink = 0;
  for (u32 i = 0; i < visit.size; ++i) sink = sink + visit.structure[i];
}

// Random tables in buffers of exactly their size, with counts that lie.
TEST(TablesMutation, StructureWalksOfRandomTables) {
  std::mt19937 random(99);
  const Bytes good = sample_table().bytes();
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes;
    if (round % 3 == 0) {
      bytes.resize(random() % 200);
      for (u8& b : bytes) b = static_cast<u8>(random() % 4 == 0 ? 0 : random());
    } else {
      bytes = good;
      mutate(bytes, random, {1, 25, 26});
    }
    auto count = static_cast<u16>(random() % 3 == 0 ? random() : random() % 12);
    ktr::fw::FirmwareBytes view(bytes.data(), bytes.size());
    ktr::fw::WalkResult byCount = ktr::fw::walk_by_count(view, count, ignore, nullptr);
    ktr::fw::WalkResult byLength = ktr::fw::walk_by_length(view, ignore, nullptr);
    EXPECT_LE(byCount.visited, count);
    EXPECT_LE(byCount.largestSize, bytes.size());
    EXPECT_LE(byLength.largestSize, bytes.size());
    EXPECT_LE(byLength.visited * 6u, bytes.size() + 6);
    // The rules over each structure, through the exported walks.
    ktr::sim::EntryPoint2 ep;
    ep.table_length = static_cast<uint16_t>(bytes.size());
    ep.structure_count = count;
    Bytes epBytes = ep.bytes();
    SMBIOSTableInfo info{};
    HostInfo host{};
    HostSysInfo sys{};
    // An empty vector may hold no buffer at all, which the walks refuse.
    booln expected = bytes.data() != nullptr ? TRUE : FALSE;
    EXPECT_EQ(VerifySmbiosTable(bytes.data(), epBytes.data(), &info, &host, &sys, nullptr), expected);
    EXPECT_EQ(VerifySmbiosTable2(bytes.data(), epBytes.data(), &info, &host, &sys, nullptr), expected);
  }
}

}  // namespace

// Structure tables that lie: string sets without their end, formatted
// lengths below 4, counts beyond the table, and random damage. The walks
// must stay inside their buffers, end, and say what went wrong.
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

constexpr u32 kTableAddress = 0x00100000;

struct Statuses {
  s32 byType;
  s32 enumerate;
  s32 byContext;
};

// Runs the three lookups on a table given by raw bytes and a cached count
// and largest size; the context points at the first structure.
Statuses run_lookups(const std::vector<u8>& table, u16 count, u16 largest, u8 type) {
  FirmwareDevice device;
  device.set_smbios_table(kTableAddress, table, count, largest);
  std::vector<u8> buffer(largest);
  u16 size = largest;
  Statuses statuses;
  statuses.byType = SMBIOSGetStruct(&size, buffer.data(), 1, type, 0, 0);
  std::vector<SMBIOSStructCtx> contexts(count + 1);
  u32 contextCount = static_cast<u32>(contexts.size());
  statuses.enumerate = SMBIOSEnumCtx(contexts.data(), &contextCount, 0, 0);
  EXPECT_LE(contextCount, count);
  SMBIOSStructCtx first = {kTableAddress, {}};
  for (u32 i = 0; i < 4 && i < table.size(); ++i) first.header[i] = table[i];
  size = largest;
  statuses.byContext = SMBIOSFindStructByCtx(&first, &size, buffer.data());
  return statuses;
}

TEST(UntrustedTable, MalformedTablesGiveTheirStatus) {
  struct Case {
    const char* what;
    std::vector<u8> table;
    u16 count;
    u16 largest;
    u8 type;
    Statuses expected;
  };
  const Case cases[] = {
      // The string set runs to the end of the table without its double NUL.
      {"no double NUL", {1, 4, 0, 1, 'A', 0, 'B', 0, 'C'}, 1, 9, 1, {9, -1, -1}},
      // The window is cut by the largest structure size before the end.
      {"string set past the largest size", {1, 4, 0, 1, 'A', 'B', 'C', 0, 0}, 1, 8, 1, {9, -1, -1}},
      // Formatted length 0: the header's own bytes end the string set, size 2.
      {"formatted length 0", {1, 0, 0, 0, 0, 0}, 1, 6, 1, {2, 9, 2}},
      // A table of 3 bytes holds no structure.
      {"window of 3 bytes", {1, 4, 0}, 1, 3, 1, {9, 9, 9}},
      // Counts beyond what the table holds: the walk ends at the table's end.
      {"count that lies", {1, 4, 0, 1, 0, 0, 2, 4, 0, 2, 0, 0}, 9, 6, 7, {9, 9, 0}},
      // A formatted length past the window: no string set inside it.
      {"formatted length past the window", {1, 200, 0, 1, 0, 0, 0, 0}, 1, 8, 1, {9, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Statuses got = run_lookups(c.table, c.count, c.largest, c.type);
    EXPECT_EQ(got.byType, c.expected.byType);
    EXPECT_EQ(got.enumerate, c.expected.enumerate);
    EXPECT_EQ(got.byContext, c.expected.byContext);
  }
}

TEST(UntrustedTable, AWalkPastTheTableAsksNothingOutsideIt) {
  SmbiosTableBuilder table;
  table.add(1, 1, {0, 0, 0, 0});
  table.add(2, 2, {0, 0, 0, 0});
  FirmwareDevice device;
  // The record claims 200 structures; the table holds 2 and ends there.
  device.set_smbios_table(kTableAddress, table.bytes(), 200, table.largest());
  std::vector<u8> buffer(table.largest());
  u16 size = table.largest();
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 9, 0, 0), 9);
  // One read of the table's recorded length; a read outside it would have
  // been refused and walked again window by window.
  EXPECT_EQ(device.requests(22), 1u);
  // Window by window: the two structures, and no third read.
  device.longest_table_read = table.largest();
  device.reset_counts();
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 9, 0, 0), 9);
  EXPECT_EQ(device.requests(22), 3u);
}

// Random damage to a sound table: every lookup ends with a status of its
// lists, and (under the sanitizers) never touches memory outside its buffers.
TEST(UntrustedTable, BoundedMutationOfTheStructureWalks) {
  SmbiosTableBuilder sound;
  sound.add(0, 0, {1, 2, 0, 0xF0}, {"Maker", "A01"});
  sound.add(1, 0x100, std::vector<u8>(23, 0x42), {"Maker", "Model", "SN123"});
  sound.add(3, 0x300, {1, 0x17, 0, 0, 2}, {"Asset"});
  sound.add(212, 0xD400, {0x70, 0, 0x71, 0, 1, 0x10, 0x20, 0x21, 0x5C, 0, 0x40, 0xFE, 1, 0xFF, 0xFF, 0, 0, 0});
  sound.add(127, 0x7F00, {});
  std::mt19937 random(20261222);
  const s32 allowed[] = {0, -1, 2, 9};
  for (int round = 0; round < 400; ++round) {
    std::vector<u8> table = sound.bytes();
    int damage = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < damage; ++i) table[random() % table.size()] = static_cast<u8>(random());
    u16 count = static_cast<u16>(1 + random() % 8);
    u16 largest = static_cast<u16>(4 + random() % (sound.largest() + 8));
    if (random() % 4 == 0) table.resize(random() % table.size());
    Statuses got = run_lookups(table, count, largest, static_cast<u8>(random() % 4));
    for (s32 status : {got.byType, got.enumerate, got.byContext}) {
      EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), status), std::end(allowed)) << round;
    }
  }
}

}  // namespace

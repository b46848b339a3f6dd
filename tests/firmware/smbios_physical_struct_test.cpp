// umSMBIOSGetStruct: structures read from physical memory with the caller's
// table information record.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "device/request_layout.h"
#include "testkit/devio_machine.h"
#include "testkit/fwsmbios_table.h"
#include "testkit/sim_machine.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::SmbiosTableBuilder;

// SetUp places the table here and record_for writes the same address into the record; the two must
// agree.
constexpr u32 kTableAddress = 0x000F2000;

// Builds the caller's record: a presence word at 0, the address at 4, the table's length at 8, the
// count at 10 and the largest size at 14. Count and largest are arguments of their own so that a
// test can give values that don't match the table.
std::array<u8, 28> record_for(const SmbiosTableBuilder& table, u16 count, u16 largest) {
  std::array<u8, 28> record{};
  rq::store16(record.data(), 0, 1);
  rq::store32(record.data(), 4, kTableAddress);
  rq::store16(record.data(), 8, static_cast<u16>(table.bytes().size()));
  rq::store16(record.data(), 10, count);
  rq::store16(record.data(), 14, largest);
  return record;
}

class PhysicalStruct : public ::testing::Test {
 protected:
  // The offsets returned by add() are kept, because the difference between two neighbours is the
  // size of the first with its strings.
  void SetUp() override {
    table.add(0, 0, {1, 2, 0, 0xF0}, {"Maker", "A01"});
    // The largest structure: 4 header bytes, 23 data bytes and 17 for the strings (6 + 6 + 4 and
    // the closing zero), 44 in all.
    system = table.add(1, 0x100, std::vector<u8>(23, 0x11), {"Maker", "Model", "SN1"});
    enclosure = table.add(3, 0x300, {1, 0x17}, {});
    end = table.add(127, 0x7F00, {});
    sim.machine.memory().place(kTableAddress, table.bytes());
    attached = std::make_unique<ktr::testkit::AttachedMemIO>();
  }
  ktr::testkit::SimMachine sim;
  // Declared after the simulated machine, so it is destroyed first, while that machine still
  // exists.
  std::unique_ptr<ktr::testkit::AttachedMemIO> attached;
  SmbiosTableBuilder table;
  u32 system = 0, enclosure = 0, end = 0;
};

TEST_F(PhysicalStruct, ByTypeAndByHandle) {
  auto record = record_for(table, table.count(), table.largest());
  std::vector<u8> buffer(256);
  u16 size = 256;
  ASSERT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0, record.data()), 0);
  EXPECT_EQ(size, enclosure - system);
  EXPECT_EQ(size, table.largest());  // the largest structure ends at its limit
  EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + size), table.structure(system, size));
  // The call before left 44 in size, so the full room is given again.
  size = 256;
  // With the third argument 0 the search goes by handle, and the type is not used. The end of
  // table has 4 header bytes and two zeros, hence the size of 6.
  ASSERT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, 0x7F00, record.data()), 0);
  EXPECT_EQ(size, 6);
  size = 256;
  // The table holds one type 3 structure, so instance 1 is not found and gives 7.
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 3, 1, 0, record.data()), 7);
  // One byte less than the type 3 structure needs: it takes 4 + 2 + 2 = 8 bytes, the buffer offers
  // 7, and the status is 16.
  size = static_cast<u16>(end - enclosure - 1);
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 3, 0, 0, record.data()), 16);
}

TEST_F(PhysicalStruct, RecordsWithoutATableOrWithLyingSizes) {
  std::vector<u8> buffer(256);
  u16 size = 256;
  auto absent = record_for(table, table.count(), table.largest());
  // The low byte of the presence word was its only set bit, so clearing it means there is no
  // table, whatever the other fields say.
  absent[0] = 0;
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0, absent.data()), 7);
  auto empty = record_for(table, 0, table.largest());
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0, empty.data()), 7);
  // A largest size one byte short of the type 1 structure: its end is not found.
  auto shorter = record_for(table, table.count(), static_cast<u16>(table.largest() - 1));
  // At most 43 of the 44 bytes are considered, which leaves out the second closing zero.
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0, shorter.data()), 9);
  EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0, nullptr), 2);
}

TEST_F(PhysicalStruct, TheWalkStaysInsideTheTableWhateverTheCountSays) {
  // Memory right after the table holds what looks like one more structure;
  // device memory there is not the table's and must not be read as it.
  SmbiosTableBuilder beyond;
  beyond.add(4, 0x400, {1, 2, 3, 4}, {"Stray"});
  const u32 tableEnd = kTableAddress + static_cast<u32>(table.bytes().size());
  sim.machine.memory().place(tableEnd, beyond.bytes());
  std::vector<u8> buffer(256, 0xEE);
  struct Case {
    const char* name;
    u16 count;
    u16 length;  // the table length the record gives
    u8 type;
    s32 status;
  };
  const u16 fullLength = static_cast<u16>(table.bytes().size());
  const Case cases[] = {
      // One structure more than the table holds: the walk ends at the table's end.
      {"count past the end", static_cast<u16>(table.count() + 1), fullLength, 4, 9},
      {"count far past the end", 1000, fullLength, 4, 9},
      // A length that cuts the enclosure short: its end is not inside the table.
      {"structure cut by the length", table.count(), static_cast<u16>(enclosure + 5), 3, 9},
      {"next structure beyond the length", table.count(), static_cast<u16>(enclosure), 3, 9},
      // The structures inside the table are still found.
      {"inside the table", static_cast<u16>(table.count() + 1), fullLength, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = record_for(table, c.count, table.largest());
    rq::store16(record.data(), 8, c.length);
    u16 size = 256;
    EXPECT_EQ(umSMBIOSGetStruct(&size, buffer.data(), 1, c.type, 0, 0, record.data()), c.status);
    if (c.status != 0) {
      EXPECT_EQ(size, 256);
    }
  }
}

}  // namespace

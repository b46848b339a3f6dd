// Searches of every function's configuration space by ID and class code.
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>

#include "support/alloc_fault.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::PciLocation;

// Searches a simulated machine of five functions, three of them sharing one ID, and checks which
// one each match index returns. The fixture adds the functions before each test and afterwards
// checks that no descriptor stayed open. IDs carry the device in the upper half, so vendor 0x14E4
// and device 0x1659 are searched as 0x165914E4.
constexpr u32 id_of(u16 vendor, u16 device) { return static_cast<u32>(device) << 16 | vendor; }

class PciSearch : public testing::Test {
 protected:
  void SetUp() override {
    m.pci.add({0, 0, 0}, 0xF1A7, 0x3B10, 0x060000);
    m.pci.add({0, 3, 0}, 0xF2C4, 0x5A21, 0x020000);
    m.pci.add({0, 3, 1}, 0xF2C4, 0x5A21, 0x020000);
    m.pci.add({1, 0, 0}, 0xF2C4, 0x5A21, 0x020000);
    m.pci.add({2, 4, 0}, 0xF5B2, 0x0E60, 0x010400);
  }
  void TearDown() override { EXPECT_EQ(m.sim.machine.open_descriptors(), 0u); }
  static PciLocation where(const PCIAddress& found) { return {found.bus, found.device, found.function}; }
  ktr::testkit::PciMachine m;
};

TEST_F(PciSearch, FindsTheIndexthMatchInBusDeviceFunctionOrder) {
  struct Case {
    u8 highest_bus;
    u16 index;
    s32 status;
    PciLocation at;
  } cases[] = {
      {255, 0, 0, {0, 3, 0}}, {255, 1, 0, {0, 3, 1}}, {255, 2, 0, {1, 0, 0}}, {255, 3, KTR_NOT_PRESENT, {}},
      {0, 1, 0, {0, 3, 1}},   {0, 2, KTR_NOT_PRESENT, {}},                  // bus 0 only
      {1, 2, 0, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "highest bus " << int{c.highest_bus} << " index " << c.index);
    PCIAddress found{};
    ASSERT_EQ(PCIFindDevice(c.highest_bus, id_of(0xF2C4, 0x5A21), c.index, &found), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(where(found), c.at);
    EXPECT_EQ(found.regOffset, 0u);
    EXPECT_EQ(found.length, 4u);
  }
}

TEST_F(PciSearch, FindsByClassCode) {
  PCIAddress found{};
  ASSERT_EQ(PCIFindClassCode(255, 0x010400, 0, &found), 0);
  EXPECT_EQ(where(found), (PciLocation{2, 4, 0}));
  EXPECT_EQ(found.regOffset, 8u);  // the class register was the last read
  EXPECT_EQ(found.length, 4u);
  ASSERT_EQ(PCIFindClassCode(255, 0x020000, 2, &found), 0);
  EXPECT_EQ(where(found), (PciLocation{1, 0, 0}));
  EXPECT_EQ(PCIFindClassCode(1, 0x010400, 0, &found), KTR_NOT_PRESENT);
  EXPECT_EQ(PCIFindClassCode(255, 0x0104, 0, &found), KTR_NOT_PRESENT);  // the full 24 bits are compared
}

TEST_F(PciSearch, FunctionsThatCannotBeReadAreSkipped) {
  m.sim.machine.faults().fail_open(ktr::sim::PciBus::proc_path({0, 3, 0}), EACCES, ktr::sim::Repeat::always);
  PCIAddress found{};
  ASSERT_EQ(PCIFindDevice(255, id_of(0xF2C4, 0x5A21), 0, &found), 0);
  EXPECT_EQ(where(found), (PciLocation{0, 3, 1}));
  m.sim.machine.faults().clear();
  m.sim.machine.faults().fail(ktr::sim::Call::read, ktr::sim::PciBus::proc_path({2, 4, 0}), EIO);
  EXPECT_EQ(PCIFindClassCode(255, 0x010400, 0, &found), KTR_NOT_PRESENT);
}

TEST_F(PciSearch, TheHighestBusIsSearchedToo) {
  m.pci.add({255, 31, 7}, 0xF9A6, 0x6B07, 0x020000);
  PCIAddress found{};
  ASSERT_EQ(PCIFindDevice(255, id_of(0xF9A6, 0x6B07), 0, &found), 0);
  EXPECT_EQ(where(found), (PciLocation{255, 31, 7}));
  EXPECT_EQ(PCIFindDevice(254, id_of(0xF9A6, 0x6B07), 0, &found), KTR_NOT_PRESENT);
  EXPECT_EQ(PCIFindDevice(255, id_of(0xF9A6, 0x6B07), 0, nullptr), -1);
}

// A function whose read could not get memory may be the one searched for:
// the search ends with the read's status rather than skip it and report a
// later function as the match. Every allocation of each search fails in turn.
TEST_F(PciSearch, AReadWithoutMemoryEndsTheSearchWithItsStatus) {
  struct Case {
    const char* name;
    s32 (*search)(PCIAddress*);
    PciLocation match;
  };
  const Case cases[] = {
      {"by ID, first match", [](PCIAddress* f) { return PCIFindDevice(255, id_of(0xF2C4, 0x5A21), 0, f); }, {0, 3, 0}},
      {"by ID, third match", [](PCIAddress* f) { return PCIFindDevice(255, id_of(0xF2C4, 0x5A21), 2, f); }, {1, 0, 0}},
      {"by class code", [](PCIAddress* f) { return PCIFindClassCode(255, 0x020000, 1, f); }, {0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PCIAddress found{};
    s32 status = KTR_SUCCESS;
    const s32 live = ktr::test::live_allocations();
    u32 allocations = ktr::test::sweep_allocation_failures(
        [&] {
          found = PCIAddress{};
          status = c.search(&found);
        },
        [&](u32 k) { ASSERT_EQ(status, -1) << "allocation " << k << " failed"; });
    EXPECT_GT(allocations, 0u);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(where(found), c.match);
    EXPECT_EQ(ktr::test::live_allocations(), live);
  }
}

}  // namespace

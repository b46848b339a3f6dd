// Walks of the kernel's device list by vendor and device ID and by class.
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>

#include "support/alloc_fault.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::PciLocation;

class PciDeviceWalk : public testing::Test {
 protected:
  void SetUp() override {
    m.pci.add({0, 0, 0}, 0xF1A7, 0x3B10, 0x060000);
    m.pci.add({0, 0x1F, 2}, 0xF1A7, 0x3B22, 0x010601);
    m.pci.add({2, 0, 0}, 0xF2C4, 0x5A21, 0x020000);
    m.pci.add({2, 0, 1}, 0xF2C4, 0x5A22, 0x020000);
    m.pci.add({5, 1, 0}, 0xF5B2, 0x0E79, 0x010400);
    m.pci.add({7, 2, 0}, 0xF1A7, 0x3B22, 0x010601);
  }
  void TearDown() override { EXPECT_EQ(m.sim.machine.open_descriptors(), 0u); }
  static PciLocation where(const PCISearchRecord& search) { return {search.bus, search.device, search.function}; }
  ktr::testkit::PciMachine m;
};

TEST_F(PciDeviceWalk, ById) {
  struct Case {
    u16 vendor;
    u16 device;
    u16 index;
    u8 highest_bus;
    s32 status;
    PciLocation at;
  } cases[] = {
      {0xF1A7, 0x3B22, 0, 0, 0, {0, 0x1F, 2}},
      {0xF1A7, 0x3B22, 1, 0, 0, {7, 2, 0}},
      {0xF1A7, 0x3B22, 2, 0, -1, {}},
      {0xF2C4, PCI_SEARCH_ANY, 1, 0, 0, {2, 0, 1}},  // any device of the vendor
      {0xF1A7, 0x3B22, 1, 5, KTR_BUFFER_TOO_SMALL, {}},  // the list passed bus 5 first
      {0xF2C4, 0x5A22, 0, 2, 0, {2, 0, 1}},
      {0x5A21, 0xF2C4, 0, 0, -1, {}},  // the fields are not swapped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device << " index " << c.index);
    PCISearchRecord search{c.vendor, c.device, c.index, c.highest_bus, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(PCIFindDevByID(&search), c.status);
    if (c.status == 0) {
      EXPECT_EQ(where(search), c.at);
    } else {
      EXPECT_EQ(where(search), (PciLocation{0xEE, 0xEE, 0xEE}));
    }
    EXPECT_EQ(search.index, c.index);  // the caller's record keeps its count
  }
}

// The 24-bit class code is split in two: 0x010601 is searched as 0x0106 with interface 0x01.
// PCI_SEARCH_ANY leaves the interface out of the comparison.
TEST_F(PciDeviceWalk, ByClassCode) {
  struct Case {
    u16 class_and_subclass;
    u16 interface;
    u16 index;
    s32 status;
    PciLocation at;
  } cases[] = {
      {0x0106, 0x01, 0, 0, {0, 0x1F, 2}},
      {0x0106, 0x01, 1, 0, {7, 2, 0}},
      {0x0104, PCI_SEARCH_ANY, 0, 0, {5, 1, 0}},
      {0x0200, PCI_SEARCH_ANY, 1, 0, {2, 0, 1}},
      {0x0106, 0x00, 0, -1, {}},  // the interface is compared
      {0x0C03, PCI_SEARCH_ANY, 0, -1, {}},  // read fine, matched nothing: not a success
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.class_and_subclass << "/" << c.interface << " index " << c.index);
    // The class search reuses the record of the ID search: class and subclass stand in the
    // vendor's place, the interface in the device's.
    PCISearchRecord search{c.class_and_subclass, c.interface, c.index, 0, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(PCIFindDevByClassCode(&search), c.status);
    if (c.status == 0) {
      EXPECT_EQ(where(search), c.at);
    }
  }
}

TEST_F(PciDeviceWalk, AnUnreadableFunctionIsSkippedAndTellsWhy) {
  m.pci.remove_proc_file(m.pci.add({9, 0, 0}, 0xF8E5, 0x4D30, 0x010601));
  PCISearchRecord search{0x0106, 0x01, 2, 0, 0, 0, 0};
  EXPECT_EQ(PCIFindDevByClassCode(&search), KTR_NOT_PRESENT);
  // A match after the unreadable function still counts.
  m.sim.machine.faults().fail_open(ktr::sim::PciBus::proc_path({0, 0x1F, 2}), EACCES);
  search = PCISearchRecord{0x0106, 0x01, 0, 0, 0, 0, 0};
  ASSERT_EQ(PCIFindDevByClassCode(&search), 0);
  EXPECT_EQ(where(search), (PciLocation{7, 2, 0}));
}

TEST_F(PciDeviceWalk, LinesThatAreNotEntriesAreSkipped) {
  std::string list = "garbage\n\n0000\n" + m.pci.device_list() + "zz 12\n";
  m.sim.machine.files().add_text(ktr::sim::PciBus::kDeviceListPath, list);
  PCISearchRecord search{0xF5B2, 0x0E79, 0, 0, 0, 0, 0};
  ASSERT_EQ(PCIFindDevByID(&search), 0);
  EXPECT_EQ(where(search), (PciLocation{5, 1, 0}));
  // A line longer than the line buffer still gives its fields.
  m.sim.machine.files().add_text(ktr::sim::PciBus::kDeviceListPath,
                                 "0808\tf5b20e79\t0" + std::string(2000, ' ') + "\tqraid\n");
  ASSERT_EQ(PCIFindDevByID(&search), 0);
  EXPECT_EQ(where(search), (PciLocation{8, 1, 0}));
}

TEST_F(PciDeviceWalk, NoListOrNoMemoryFindsNothing) {
  PCISearchRecord search{0xF1A7, 0x3B10, 0, 0, 0, 0, 0};
  s32 status = 0;
  u32 allocations = ktr::test::sweep_allocation_failures([&] { status = PCIFindDevByID(&search); },
                                                         [&](u32) {
                                                           EXPECT_EQ(status, -1);
                                                           EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
                                                         });
  EXPECT_EQ(allocations, 1u);
  EXPECT_EQ(status, 0);
  m.sim.machine.files().remove(ktr::sim::PciBus::kDeviceListPath);
  EXPECT_EQ(PCIFindDevByID(&search), -1);
  EXPECT_EQ(PCIFindDevByClassCode(&search), -1);
  EXPECT_EQ(PCIFindDevByID(nullptr), -1);
  EXPECT_EQ(PCIFindDevByClassCode(nullptr), -1);
}

}  // namespace

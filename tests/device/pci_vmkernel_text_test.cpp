// Configuration space from the VMkernel host's text copies, for functions
// without a kernel file.
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/support/attach.h>

#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::PciBus;
using ktr::testkit::pci_range;

// Runs the configuration space calls with the OS type set to ESX, where a function with no proc
// file is read from a text file of hexadecimal bytes. Some tests go through the general read and
// search calls to see the fallback happen. The others hand written-out text straight to
// PCIConfigSpaceOpenForESXI to check how many values it finds and how it converts them. Teardown
// checks that no descriptor stayed open.
constexpr const char* kTextPath = "/opt/quon/pciconfig/03/00.1";

class VmkernelText : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(m.sim.machine.open_descriptors(), 0u); }
  ktr::testkit::PciMachine m;
  // Declared after the machine, so it is destroyed before it.
  ktr::testkit::OsTypeScope vmkernel{KTR_OS_TYPE_VMWARE_ESX};
};

TEST_F(VmkernelText, FunctionsWithoutAKernelFileAreReadFromTheirText) {
  auto& hba = m.pci.add({3, 0, 1}, 0xFAC8, 0x7C32, 0x0C0400);
  hba.add_capability(0x10, 0x3C);
  m.pci.add_vmkernel_text(hba);
  m.pci.remove_proc_file(hba);
  u8 bytes[16];
  PCIAddress at = pci_range(hba.location(), 0x30, 16);
  ASSERT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
  std::vector<u8> config = hba.config();
  EXPECT_EQ(std::vector<u8>(bytes, bytes + 16), std::vector<u8>(config.begin() + 0x30, config.begin() + 0x40));
  // Writes are never served from the text.
  EXPECT_EQ(PCIConfigSpaceWrite(&at, bytes), KTR_NOT_PRESENT);
}

TEST_F(VmkernelText, SearchesAndWalksSeeFunctionsThatOnlyHaveText) {
  m.pci.add({0, 0, 0}, 0xF9A6, 0x6B76, 0x060000);
  auto& hba = m.pci.add({3, 0, 1}, 0xFAC8, 0x7C32, 0x0C0400);
  m.pci.add_vmkernel_text(hba);
  m.pci.remove_proc_file(hba);
  PCIAddress found{};
  ASSERT_EQ(PCIFindDevice(3, 0x7C32FAC8, 0, &found), 0);
  EXPECT_EQ(found.bus, 3);
  EXPECT_EQ(found.function, 1);
  ASSERT_EQ(PCIFindClassCode(3, 0x0C0400, 0, &found), 0);
  EXPECT_EQ(found.bus, 3);
  PCISearchRecord search{0x0C04, PCI_SEARCH_ANY, 0, 0, 0, 0, 0};
  ASSERT_EQ(PCIFindDevByClassCode(&search), 0);
  EXPECT_EQ(search.bus, 3);
  EXPECT_EQ(search.function, 1);
}

TEST_F(VmkernelText, OnlyTheVmkernelHostFallsBack) {
  auto& hba = m.pci.add({3, 0, 1}, 0xFAC8, 0x7C32, 0x0C0400);
  m.pci.add_vmkernel_text(hba);
  m.pci.remove_proc_file(hba);
  ktr::testkit::OsTypeScope linux_host(KTR_OS_TYPE_LINUX);
  u8 bytes[4];
  PCIAddress at = pci_range(hba.location(), 0, 4);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_NOT_PRESENT);
}

TEST_F(VmkernelText, TheFileSizeBoundsTheValues) {
  // 512 characters: 170 values of "xx " and two more characters.
  std::string text;
  for (int i = 0; i < 170; ++i) text += "a5 ";
  text += "\n\n";
  ASSERT_EQ(text.size(), 512u);
  m.sim.machine.files().add_text(kTextPath, text);
  u8 bytes[8];
  // 162 + 8 = 170 ends on the last value; starting at 163 needs one more than the text holds.
  PCIAddress at = pci_range({3, 0, 1}, 162, 8);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), 0);
  at.regOffset = 163;
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), KTR_SHORT_READ);

  // Single digits: 512 characters hold 256 values, and the bound stops there.
  text.clear();
  // A line end replaces every 16th space, so each value still takes two characters.
  for (int i = 0; i < 256; ++i) text += (i % 16 == 15) ? "7\n" : "7 ";
  ASSERT_EQ(text.size(), 512u);
  m.sim.machine.files().add_text(kTextPath, text + "8 9 a b c d e f\n");
  // 250 + 8 = 258 lies within the longer file's 528 / 2 = 264 values but past the 256 of the
  // shorter one. 248 + 8 = 256 just fits.
  at = pci_range({3, 0, 1}, 250, 8);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), 0);  // the longer file is bounded at 264
  m.sim.machine.files().add_text(kTextPath, text);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), KTR_SHORT_READ);
  at = pci_range({3, 0, 1}, 248, 8);
  ASSERT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), 0);
  EXPECT_EQ(bytes[7], 7);
}

TEST_F(VmkernelText, NumbersAsTheHexadecimalConversionReadsThem) {
  // Prefixes and signs are accepted and the low byte is kept: -1 gives 0xFF and 100 gives 0x00.
  // Tabs, carriage returns and line ends separate values as spaces do.
  m.sim.machine.files().add_text(kTextPath, "0x1F +a -1 100 FF\tfe\r\n  0X0c 7   ");
  u8 bytes[8];
  PCIAddress at = pci_range({3, 0, 1}, 0, 8);
  ASSERT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), 0);
  EXPECT_EQ(std::vector<u8>(bytes, bytes + 8), (std::vector<u8>{0x1F, 0x0A, 0xFF, 0x00, 0xFF, 0xFE, 0x0C, 0x07}));
}

TEST_F(VmkernelText, TextThatStopsBeingNumbersEndsTheBytes) {
  m.sim.machine.files().add_text(kTextPath, "00 11 zz 33 44 55 66 77 88 99\n");
  u8 bytes[4] = {};
  // Two values end before "zz", so the bad text does no harm; a third would have to come from it.
  PCIAddress at = pci_range({3, 0, 1}, 0, 2);
  ASSERT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), 0);
  EXPECT_EQ(bytes[1], 0x11);
  at = pci_range({3, 0, 1}, 0, 3);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), KTR_SHORT_READ);
}

TEST_F(VmkernelText, MissingFilesAndBadArguments) {
  u8 bytes[4];
  PCIAddress at = pci_range({3, 0, 1}, 0, 4);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), KTR_NOT_PRESENT);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_NOT_PRESENT);
  // An empty file is present but holds no values, so the status changes from not present to a
  // short read.
  m.sim.machine.files().add_text(kTextPath, "");
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), KTR_SHORT_READ);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, nullptr), -1);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(nullptr, bytes), -1);
  m.sim.machine.files().add_text(kTextPath, "01 02 03 04\n");
  // The text holds enough values now, so the -1 comes from the failed seek.
  m.sim.machine.faults().fail(ktr::sim::Call::lseek, kTextPath, EIO);
  EXPECT_EQ(PCIConfigSpaceOpenForESXI(&at, bytes), -1);
}

TEST_F(VmkernelText, OutOfMemoryLeavesNothingOpen) {
  m.sim.machine.files().add_text(kTextPath, PciBus::vmkernel_text(std::vector<u8>(256, 0x5A)));
  u8 bytes[4];
  PCIAddress at = pci_range({3, 0, 1}, 0, 4);
  s32 status = 0;
  // The first function is the read under test; the second checks each run in which an allocation
  // failed. The status is 0 after the sweep because its last run had no failure.
  u32 allocations = ktr::test::sweep_allocation_failures([&] { status = PCIConfigSpaceOpenForESXI(&at, bytes); },
                                                         [&](u32) {
                                                           EXPECT_EQ(status, -1);
                                                           EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
                                                         });
  EXPECT_EQ(allocations, 2u);  // the bytes and the line
  ASSERT_EQ(status, 0);
  EXPECT_EQ(bytes[3], 0x5A);
}

}  // namespace

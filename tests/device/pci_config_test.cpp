// Configuration space through the functions' files under "/proc/bus/pci".
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::sim::Call;
using ktr::sim::PciLocation;
using ktr::sim::Repeat;
using ktr::testkit::pci_range;

class PciConfig : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(m.sim.machine.open_descriptors(), 0u); }
  ktr::testkit::PciMachine m;
  ktr::sim::PciFunction& nic = m.pci.add({0x0A, 0x1F, 7}, 0xF2C4, 0x5A21, 0x020000);
  ktr::sim::PciFunction& big = m.pci.add({0, 2, 0}, 0xF1A7, 0x3B51, 0x060400, 4096);
};

TEST_F(PciConfig, ReadsTheBytesTheFileHolds) {
  // The bytes go in by rising offset, 0x10 to 0x13, so the 0xF0 lands at 0x13 and comes back as
  // bar[3].
  nic.poke(0x10, {0x04, 0x00, 0x00, 0xF0});
  u8 header[64];
  PCIAddress at = pci_range(nic.location(), 0, 64);
  ASSERT_EQ(PCIConfigSpaceRead(&at, header), 0);
  std::vector<u8> config = nic.config();
  EXPECT_EQ(std::vector<u8>(header, header + 64), std::vector<u8>(config.begin(), config.begin() + 64));
  u8 bar[4];
  at = pci_range(nic.location(), 0x10, 4);
  ASSERT_EQ(PCIConfigSpaceRead(&at, bar), 0);
  EXPECT_EQ(bar[3], 0xF0);
}

// Offset 0x100 is the first byte past the small file. Eight bytes from 0xFC would end at 0x104,
// four too far, and a partly filled read counts as short too.
TEST_F(PciConfig, ReadsPastTheFileAreShort) {
  u8 bytes[8];
  PCIAddress at = pci_range(nic.location(), 0x100, 4);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_SHORT_READ);
  at = pci_range(nic.location(), 0xFC, 8);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_SHORT_READ);
  // Extended configuration space has 4096 bytes.
  at = pci_range(big.location(), 0x100, 4);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
  // A read of zero bytes succeeds, as there is nothing that could fall short.
  at = pci_range(nic.location(), 0, 0);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
}

TEST_F(PciConfig, AMissingFunctionIsNotPresent) {
  u8 bytes[4];
  // Bus and device match the existing function and only the function number differs, so all three
  // parts must take part in the lookup.
  PCIAddress at = pci_range({0x0A, 0x1F, 6}, 0, 4);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_NOT_PRESENT);
  EXPECT_EQ(PCIConfigSpaceWrite(&at, bytes), KTR_NOT_PRESENT);
}

// A transfer that fails with an error gives KTR_SEEK_FAILED for reads and writes alike. A transfer
// of 1 byte out of 2 is told apart by direction: -1 for a write, KTR_SHORT_READ for a read.
TEST_F(PciConfig, FailedTransfersAreReported) {
  u8 bytes[4] = {};
  PCIAddress at = pci_range(nic.location(), 4, 2);
  std::string path = ktr::sim::PciBus::proc_path(nic.location());
  m.sim.machine.faults().fail(Call::read, path, EIO);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_SEEK_FAILED);
  m.sim.machine.faults().fail(Call::write, path, EIO);
  EXPECT_EQ(PCIConfigSpaceWrite(&at, bytes), KTR_SEEK_FAILED);
  m.sim.machine.faults().short_write(path, 1);
  EXPECT_EQ(PCIConfigSpaceWrite(&at, bytes), -1);
  m.sim.machine.faults().short_read(path, 1);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), KTR_SHORT_READ);
}

TEST_F(PciConfig, WritesReachTheFunction) {
  const u8 command[2] = {0x07, 0x01};
  PCIAddress at = pci_range(nic.location(), 0x04, 2);
  ASSERT_EQ(PCIConfigSpaceWrite(&at, command), 0);
  EXPECT_EQ(nic.u16_at(0x04), 0x0107);
  // The IDs are the hardware's own.
  const u8 ids[4] = {0, 0, 0, 0};
  at = pci_range(nic.location(), 0, 4);
  ASSERT_EQ(PCIConfigSpaceWrite(&at, ids), 0);
  EXPECT_EQ(nic.u16_at(0), 0xF2C4);
}

// The path has bus and device as two lower-case hex digits, then the function after a dot: 0x0A,
// 0x1F, 7 becomes "0a/1f.7".
TEST_F(PciConfig, OpenNamesTheFileAndChoosesTheAccess) {
  PCIOpenFunction* opened = nullptr;
  PCIAddress at = pci_range(nic.location(), 0x3C, 1);
  ASSERT_EQ(PCIConfigSpaceOpen(&at, PCI_OPEN_READ_ONLY, &opened), 0);
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(opened->path, "/proc/bus/pci/0a/1f.7");
  const u8 line = 11;
  // The open itself succeeded, so the refusal appears only at the transfer. The same handle still
  // reads afterwards.
  EXPECT_EQ(PCIConfigSpaceWriteOpenedLocked(&at, opened, &line), KTR_SEEK_FAILED);  // read-only
  u8 got = 0;
  EXPECT_EQ(PCIConfigSpaceReadOpenedLocked(&at, opened, &got), 0);
  PCIConfigSpaceClose(opened);

  // Each of these modes must open the file for writing too, so an unknown mode is not taken as
  // read-only.
  for (u16 mode : {u16{0}, u16{2}, u16{0xFFFF}}) {
    ASSERT_EQ(PCIConfigSpaceOpen(&at, mode, &opened), 0) << mode;
    EXPECT_EQ(PCIConfigSpaceWriteOpenedLocked(&at, opened, &line), 0) << mode;
    PCIConfigSpaceClose(opened);
  }
  EXPECT_EQ(nic.u8_at(0x3C), 11);

  at = pci_range({1, 0, 0}, 0, 1);
  // Starts from a junk pointer to show that a failed open sets it to null; the caller can then
  // close it without a check, since closing null is allowed.
  opened = reinterpret_cast<PCIOpenFunction*>(0x1);
  EXPECT_EQ(PCIConfigSpaceOpen(&at, 1, &opened), KTR_NOT_PRESENT);
  EXPECT_EQ(opened, nullptr);
  PCIConfigSpaceClose(nullptr);
}

// Each call checks its pointers before use and answers -1, which differs from the codes for a
// missing function or a failed transfer.
TEST_F(PciConfig, NullArgumentsAreRefused) {
  u8 bytes[4];
  PCIAddress at = pci_range(nic.location(), 0, 4);
  PCIOpenFunction* opened = nullptr;
  EXPECT_EQ(PCIConfigSpaceOpen(nullptr, 1, &opened), -1);
  EXPECT_EQ(PCIConfigSpaceOpen(&at, 1, nullptr), -1);
  EXPECT_EQ(PCIConfigSpaceRead(nullptr, bytes), -1);
  EXPECT_EQ(PCIConfigSpaceRead(&at, nullptr), -1);
  EXPECT_EQ(PCIConfigSpaceWrite(&at, nullptr), -1);
  EXPECT_EQ(PCIConfigSpaceReadOpenedLocked(&at, nullptr, bytes), -1);
  EXPECT_EQ(PCIConfigSpaceWriteOpenedLocked(nullptr, nullptr, bytes), -1);
}

// A read makes a single allocation. When it fails the result is -1 and no file stays open.
TEST_F(PciConfig, OutOfMemoryOpensNothing) {
  u8 bytes[4];
  PCIAddress at = pci_range(nic.location(), 0, 4);
  s32 status = 0;
  u32 allocations = ktr::test::sweep_allocation_failures([&] { status = PCIConfigSpaceRead(&at, bytes); },
                                                         [&](u32) {
                                                           EXPECT_EQ(status, -1);
                                                           EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
                                                         });
  EXPECT_EQ(allocations, 1u);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
}

// PCIConfigSpaceRead takes the lock itself, so a read on another thread has to wait while this
// thread holds it.
TEST_F(PciConfig, TheLockSerialisesAccesses) {
  ASSERT_EQ(PCIConfigSpaceLock(), 0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    u8 bytes[4];
    PCIAddress at = pci_range(nic.location(), 0, 4);
    EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
    done = true;
  });
  // Gives the reader time to arrive at the lock; done must still be false after that.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  ASSERT_EQ(PCIConfigSpaceUnLock(), 0);
  // The thread uses this test's locals by reference, so it must end before they do.
  reader.join();
  EXPECT_TRUE(done.load());
}

TEST(PciLock, AttachMakesItAndDetachForgetsIt) {
  ktr::testkit::SimMachine sim;
  ktr::sim::PciBus pci(sim.machine.files());
  auto& function = pci.add({0, 0, 0}, 0xF1A7, 0x3B10, 0x060000);
  // Before the attach there is no lock to take, but reads still work.
  EXPECT_NE(PCIConfigSpaceLock(), 0);
  u8 bytes[2];
  PCIAddress at = pci_range(function.location(), 0, 2);
  EXPECT_EQ(PCIConfigSpaceRead(&at, bytes), 0);
  ASSERT_EQ(PCIOSAttach(), TRUE);
  EXPECT_EQ(PCIOSAttach(), TRUE);  // a repeated attach keeps the lock
  EXPECT_EQ(PCIConfigSpaceLock(), 0);
  EXPECT_EQ(PCIConfigSpaceUnLock(), 0);
  EXPECT_EQ(PCIOSDetach(), TRUE);
  EXPECT_NE(PCIConfigSpaceLock(), 0);
  EXPECT_EQ(PCIOSDetach(), TRUE);

  booln attached = FALSE;
  ktr::test::sweep_allocation_failures([&] { attached = PCIOSAttach(); },
                                       [&](u32) {
                                         EXPECT_EQ(attached, FALSE);
                                         EXPECT_NE(PCIConfigSpaceLock(), 0);
                                       });
  EXPECT_EQ(attached, TRUE);
  PCIOSDetach();
}

}  // namespace

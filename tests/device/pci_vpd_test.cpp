// Vital product data through a function's VPD capability: the capability
// walk, the address/flag protocol, the resource walk and the caller's room.
#include <gtest/gtest.h>

#include <vector>

#include "device/pci_vpd.h"
#include "support/alloc_fault.h"
#include "testkit/devio_pci.h"

namespace {

using ktr::read_pci_vpd;
using ktr::sim::PciFunction;
using ktr::sim::PciLocation;
using ktr::testkit::concat;
using ktr::testkit::vpd_end;
using ktr::testkit::vpd_large_resource;

// Builds simulated PCI functions, reads their product data through read_pci_vpd and compares
// status, limit, length and bytes. The fixture's read() resets the reply, limit and length before
// each call, so one test can read several times or from several functions. A case that damages a
// capability list or a resource list gets a function of its own on bus 5, apart from the shared
// one. After each test TearDown checks that no descriptor is open and that the configuration space
// lock can be taken again.
constexpr PciLocation kNic{4, 0, 0};

class PciVpd : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
    // The lock was given back.
    EXPECT_EQ(PCIConfigSpaceLock(), 0);
    // Gives back the lock taken by the check above, so that the next test finds it free.
    EXPECT_EQ(PCIConfigSpaceUnLock(), 0);
  }
  s32 read(u32 room, u32 accepted, PciLocation at = kNic) {
    reply.assign(room + 8, 0xEE);  // bytes past the room show any overrun
    // Passed by address: it carries the accepted size in, and the tests look at what the call
    // leaves in it.
    limit = accepted;
    length = 0;
    return read_pci_vpd(at.bus, at.device, at.function, reply.data(), room, &limit, &length);
  }
  // A function of its own for each case, at bus 5.
  PciFunction& fresh(u8 device) { return m.pci.add({5, device, 0}, 0xF2C4, 0x5A21, 0x020000); }
  ktr::testkit::PciMachine m;
  // Must stay declared after m, because members are built in declaration order and this one is
  // made by m.pci.
  PciFunction& nic = m.pci.add(kNic, 0xF2C4, 0x5A21, 0x020000);
  std::vector<u8> reply;
  u32 limit = 0;
  u32 length = 0;
};

TEST_F(PciVpd, AnIdentifierStringAndTheEndTag) {
  // Another capability comes first, so the walk has to step over it to reach the VPD.
  nic.add_capability(0x01, 8);
  // Three header bytes, five of text and one end tag make 9 bytes, so a limit of 8 is one short.
  // The last argument is the number of polls that find the flag not ready.
  nic.add_vpd(concat({vpd_large_resource(0x82, "ABCDE"), vpd_end()}), 1);
  EXPECT_EQ(read(64, 8), KTR_BUFFER_TOO_SMALL);
  EXPECT_EQ(limit, 8u);
  ASSERT_EQ(read(64, 9), 0);
  EXPECT_EQ(limit, 9u);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::vector<u8>(reply.begin(), reply.begin() + 9), concat({vpd_large_resource(0x82, "ABCDE"), vpd_end()}));
}

TEST_F(PciVpd, WordsAreNeverWrittenPastTheRoom) {
  nic.add_vpd(concat({vpd_large_resource(0x82, "ABCDE"), vpd_end()}), 0);
  ASSERT_EQ(read(9, 64), 0);
  EXPECT_EQ(length, 9u);
  // The third word carries 3 bytes past the VPD; they are cut at the room.
  EXPECT_EQ(std::vector<u8>(reply.begin() + 9, reply.end()), std::vector<u8>(8, 0xEE));
  EXPECT_EQ(read(8, 64), KTR_BUFFER_TOO_SMALL);
  // A refused read leaves all 8 + 8 bytes as they were, those inside the room included.
  EXPECT_EQ(std::vector<u8>(reply.begin(), reply.end()), std::vector<u8>(16, 0xEE));
}

TEST_F(PciVpd, ResourcesAtUnalignedAddresses) {
  // The resources start at 0, 21 (3 + 18) and 35 (21 + 3 + 11) and the end tag lies at 43, so 44
  // bytes in all and no later header on a word boundary. The literal is split after \x08 because
  // the B would otherwise be read as part of the escape.
  std::vector<u8> vpd = concat({vpd_large_resource(0x82, "Brell NetLink 2200"),
                                vpd_large_resource(0x90, "PN\x08" "BRL42217"),
                                vpd_large_resource(0x91, "V1\x02xy"), vpd_end()});
  nic.add_vpd(vpd, 2);
  ASSERT_EQ(read(256, 256), 0);
  EXPECT_EQ(length, vpd.size());
  EXPECT_EQ(std::vector<u8>(reply.begin(), reply.begin() + vpd.size()), vpd);
}

TEST_F(PciVpd, TheFlagMayTakeUpTo26Polls) {
  std::vector<u8> vpd = concat({vpd_large_resource(0x82, "AB"), vpd_end()});
  nic.add_vpd(vpd, 25);  // ready on the 26th poll
  ASSERT_EQ(read(64, 64), 0);
  EXPECT_EQ(length, 6u);
}

TEST_F(PciVpd, AFlagThatNeverComesTimesOut) {
  nic.add_vpd(concat({vpd_large_resource(0x82, "AB"), vpd_end()}), 26);
  EXPECT_EQ(read(64, 64), KTR_TIMED_OUT);
  // The read gives up on the first word: no second address is written after the timeout.
  EXPECT_EQ(nic.vpd_reads_started(), 1u);
}

TEST_F(PciVpd, CapabilityListsWithoutUsableVpd) {
  struct Case {
    const char* name;
    std::function<void(PciFunction&)> build;
  } cases[] = {
      {"no capability list", [](PciFunction&) {}},
      {"no VPD and a next pointer below 64",
       [](PciFunction& f) {
         u8 pm = f.add_capability(0x01, 8);
         // Byte 1 of a capability points to the next one; 0x3C lies inside the 64-byte standard
         // header, where no capability can start.
         f.poke_u8(pm + 1, 0x3C);
       }},
      {"a list that loops",
       [](PciFunction& f) {
         u8 pm = f.add_capability(0x01, 8);
         u8 msi = f.add_capability(0x05, 16);
         // Leads back to the first entry, so a walk without a bound would never return.
         f.poke_u8(msi + 1, pm);
       }},
      {"a list that points at itself", [](PciFunction& f) { f.poke_u8(f.add_capability(0x10, 0x3C) + 1, 0x40); }},
      {"an unaligned next pointer", [](PciFunction& f) { f.poke_u8(f.add_capability(0x01, 8) + 1, 0x4A); }},
      {"a capability pointer below 64",
       [](PciFunction& f) {
         f.add_vpd({0x78}, 0);
         f.poke_u8(0x34, 0x30);
       }},
      {"the capability bit clear",
       [](PciFunction& f) {
         f.add_vpd({0x78}, 0);
         // Clears the status register's capability list bit. The VPD is still there, so only a
         // walk that ignores the bit would find it.
         f.poke_u8(0x06, 0x00);
       }},
      {"a bridge header",
       [](PciFunction& f) {
         f.add_vpd({0x78}, 0);
         // The low seven bits of the header type are 1, a bridge; 0x80 only marks a multi-function
         // device, which the last case accepts.
         f.poke_u8(0x0E, 0x81);
       }},
  };
  u8 device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PciFunction& f = fresh(device++);
    c.build(f);
    EXPECT_EQ(read(64, 64, f.location()), -1);
    // No started read shows that the -1 came from the capability walk, not from the VPD protocol.
    EXPECT_EQ(f.vpd_reads_started(), 0u);
  }
  // A multi-function device's type 0 header is fine, and the VPD may follow a loop-free list.
  PciFunction& f = fresh(device++);
  f.add_capability(0x01, 8);
  f.add_vpd({0x78}, 0);
  f.poke_u8(0x0E, 0x80);
  ASSERT_EQ(read(64, 64, f.location()), 0);
  EXPECT_EQ(length, 1u);
}

TEST_F(PciVpd, BrokenResourceListsAreDataErrors) {
  // In the address case 3 + 0x7FFD = 0x8000 puts the end tag one past the 15 bits a VPD address
  // has; the 16th is the flag.
  struct Case {
    const char* name;
    std::vector<u8> vpd;
  } cases[] = {
      {"an unknown tag", concat({vpd_large_resource(0x82, "AB"), {0x22, 0x00}})},
      {"a small tag other than the end", {0x0F, 0x00, 0x00}},
      {"an address past 0x7FFF", concat({vpd_large_resource(0x82, std::string(0x7FFD, 'x')), vpd_end()})},
      // 0xFFFD + 3 is 64 KiB: counted in 16 bits the walk would come back here for ever.
      {"a length that wraps the address", {0x82, 0xFD, 0xFF, 'A'}},
  };
  u8 device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PciFunction& f = fresh(device++);
    f.add_vpd(c.vpd, 0);
    EXPECT_EQ(read(64, 64, f.location()), KTR_DATA_ERROR);
  }
}

TEST_F(PciVpd, NoFunctionAnswering) {
  EXPECT_EQ(read_pci_vpd(4, 1, 0, reply.data(), 0, &limit, &length), KTR_NOT_PRESENT);
  // Unlike the first call, a function is there to open, but its vendor ID reads 0xFFFF, the value
  // of an empty slot.
  auto& empty = m.pci.add({4, 1, 0}, 0xFFFF, 0xFFFF, 0xFFFFFF);
  empty.add_vpd({0x78}, 0);
  EXPECT_EQ(read_pci_vpd(4, 1, 0, reply.data(), 0, &limit, &length), KTR_DATA_ERROR);
}

TEST_F(PciVpd, TransferErrorsEndTheRead) {
  nic.add_vpd(concat({vpd_large_resource(0x82, "ABCDE"), vpd_end()}), 0);
  std::string path = ktr::sim::PciBus::proc_path(kNic);
  m.sim.machine.faults().fail(ktr::sim::Call::write, path, EIO);
  EXPECT_EQ(read(64, 64), KTR_SEEK_FAILED);
  m.sim.machine.faults().short_write(path, 1);
  EXPECT_EQ(read(64, 64), -1);
  // The vendor ID read, the header read, then polls: the third read of the file fails.
  m.sim.machine.faults().fail(ktr::sim::Call::read, path, EIO, ktr::sim::Repeat::always);
  EXPECT_EQ(read(64, 64), KTR_SEEK_FAILED);
  m.sim.machine.faults().clear();
  m.sim.machine.faults().fail_open(path, EACCES);
  EXPECT_EQ(read(64, 64), KTR_NOT_PRESENT);
  // The open fault served one open only, so the same read now succeeds.
  EXPECT_EQ(read(64, 64), 0);
}

TEST_F(PciVpd, OutOfMemory) {
  nic.add_vpd(concat({vpd_large_resource(0x82, "ABCDE"), vpd_end()}), 0);
  s32 status = 0;
  u32 allocations = ktr::test::sweep_allocation_failures([&] { status = read(64, 64); },
                                                         [&](u32) {
                                                           EXPECT_EQ(status, -1);
                                                           EXPECT_EQ(m.sim.machine.open_descriptors(), 0u);
                                                         });
  EXPECT_EQ(allocations, 4u);  // the vendor read's open, the header, its read's open, the VPD's open
  // The sweep ends with a run in which no allocation fails, and that run leaves 0 here.
  EXPECT_EQ(status, 0);
}

}  // namespace

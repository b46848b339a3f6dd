// Choosing the ways of access at attach: port instructions when iopl(3) is
// allowed, else "/dev/port"; "/dev/mem" mapped, read at an offset, or not at
// all.
#include <gtest/gtest.h>
#include <ktrbas/device/memport.h>

#include "support/alloc_fault.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::testkit::AttachedMemIO;
using ktr::testkit::MemoryMode;
using ktr::testkit::PortMode;

// Checks which ways of access AttachMemIO records in pMIOCtxData for different setups of the
// simulated machine. The parameterised test pairs what the machine allows with the mode constants
// expected; the single tests cover failing probes, a failed allocation, a repeated attach and a
// detach with nothing attached. Faults and modes meant for the first probe must be set before
// AttachedMemIO is constructed, because it attaches at once. It detaches at the end of its scope,
// which sets the context pointer back to null.
struct ModeCase {
  MemoryMode memory;
  PortMode port;
  u32 memory_mode;
  u32 port_mode;
};

class MemIOAttachModes : public testing::TestWithParam<ModeCase> {};

TEST_P(MemIOAttachModes, ProbesWhatTheProcessMayDo) {
  const ModeCase& c = GetParam();
  ktr::testkit::SimMachine sim;
  // A size other than the common 4096 shows that the context takes it from the system and not from
  // a constant.
  sim.machine.kernel().page_size = 8192;
  ktr::testkit::select_memory_mode(sim.machine, c.memory);
  ktr::testkit::select_port_mode(sim.machine, c.port);
  {
    // The inner block ends this object's life before the check that the context pointer is null
    // again.
    AttachedMemIO attached;
    ASSERT_TRUE(attached.attached());
    ASSERT_NE(pMIOCtxData, nullptr);
    EXPECT_EQ(pMIOCtxData->pageSize, 8192u);
    EXPECT_EQ(pMIOCtxData->memAccessMode, c.memory_mode);
    EXPECT_EQ(pMIOCtxData->portAccessMode, c.port_mode);
    // The probes leave nothing open and the privilege level lowered.
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
    EXPECT_EQ(sim.machine.live_mappings(), 0u);
    EXPECT_EQ(sim.machine.iopl_level(), 0);
  }
  EXPECT_EQ(pMIOCtxData, nullptr);
}

// Mapped memory appears with both port modes, so the port result cannot simply follow from the
// memory result.
INSTANTIATE_TEST_SUITE_P(
    AllModes, MemIOAttachModes,
    testing::Values(ModeCase{MemoryMode::mapped, PortMode::instructions, MIO_MEM_ACCESS_MAPPED, MIO_PORT_ACCESS_INSTRUCTIONS},
                    ModeCase{MemoryMode::positioned, PortMode::instructions, MIO_MEM_ACCESS_POSITIONED,
                             MIO_PORT_ACCESS_INSTRUCTIONS},
                    ModeCase{MemoryMode::none, PortMode::dev_port, MIO_MEM_ACCESS_NONE, MIO_PORT_ACCESS_DEV_PORT},
                    ModeCase{MemoryMode::mapped, PortMode::dev_port, MIO_MEM_ACCESS_MAPPED, MIO_PORT_ACCESS_DEV_PORT}),
    [](const auto& param_info) {
      // Test names may hold only letters, digits and underscores and must be unique; each row's
      // pair of modes gives a different name.
      return ktr::testkit::name_of(param_info.param.memory) + "_" + ktr::testkit::name_of(param_info.param.port);
    });

TEST(MemIOAttach, PositionedProbeNeedsTheByteAtTheBiosSegment) {
  ktr::testkit::SimMachine sim;
  ktr::testkit::select_memory_mode(sim.machine, MemoryMode::positioned);
  // The second open (for the positioned probe) works but its read fails.
  sim.machine.faults().fail(ktr::sim::Call::read, "/dev/mem", EIO);
  AttachedMemIO attached;
  // A failed probe only lowers the mode. The attach still makes a context, which is why the
  // pointer can be read here.
  EXPECT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_NONE));
  // The descriptor has to be closed on the path where the read fails, too.
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST(MemIOAttach, AMappingThatFailsOnceFallsBackToPositionedAccess) {
  ktr::testkit::SimMachine sim;
  sim.machine.faults().fail_mmap("/dev/mem", ENODEV);
  AttachedMemIO attached;
  EXPECT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_POSITIONED));
  // The mode stays for the life of the context, though mmap would work now.
  u8 byte;
  // Placed after the attach, so the value must come from this read and not from anything the probe
  // fetched.
  sim.machine.memory().place_u8(0xE0000, 0x5A);
  ASSERT_EQ(PhysicalMemoryRead(0xE0000, &byte, 1), TRUE);
  EXPECT_EQ(byte, 0x5A);
}

TEST(MemIOAttach, FailsOnlyWhenTheContextCannotBeMade) {
  ktr::testkit::SimMachine sim;
  // The first allocation of the attach is the context itself, so failing it leaves nowhere to
  // record a mode.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(AttachMemIO(), FALSE);
  // Ends the injected failure so that it cannot reach later allocations.
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(pMIOCtxData, nullptr);
  EXPECT_EQ(sim.machine.open_descriptors(), 0u);
}

TEST(MemIOAttach, AnotherAttachProbesAgainAndReplacesTheContext) {
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  ASSERT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_MAPPED));
  ktr::testkit::select_memory_mode(sim.machine, MemoryMode::none);
  ktr::testkit::select_port_mode(sim.machine, PortMode::dev_port);
  // Called directly while attached is still alive; that object's detach at the end of the test
  // then applies to the new context.
  ASSERT_EQ(AttachMemIO(), TRUE);
  EXPECT_EQ(pMIOCtxData->memAccessMode, static_cast<u32>(MIO_MEM_ACCESS_NONE));
  EXPECT_EQ(pMIOCtxData->portAccessMode, static_cast<u32>(MIO_PORT_ACCESS_DEV_PORT));
}

TEST(MemIOAttach, DetachWithoutAttachDoesNothing) {
  // Relies on earlier tests having left no context behind, as each test here must.
  DetachMemIO();
  EXPECT_EQ(pMIOCtxData, nullptr);
}

}  // namespace

// I/O ports through the processor's instructions, with the privilege level
// raised around each access, or through "/dev/port".
#include <gtest/gtest.h>
#include <ktrbas/device/memport.h>

#include <atomic>
#include <thread>
#include <vector>

#include "device/port_io.h"
#include "sim/cmos_bank.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::Call;
using ktr::sim::PortAccess;
using ktr::sim::PortDirection;
using ktr::sim::PortPath;
using ktr::sim::Repeat;
using ktr::testkit::AttachedMemIO;
using ktr::testkit::PortMode;

// Runs each test with direct port instructions and with "/dev/port", then checks that neither
// leaves anything raised or open.
class PortsInMode : public testing::TestWithParam<PortMode> {
 protected:
  // The mode has to be set before the attach, which is when it is picked up. Clearing the log
  // afterwards removes any port access made while attaching.
  void SetUp() override {
    ktr::testkit::select_port_mode(sim.machine, GetParam());
    attached = std::make_unique<AttachedMemIO>();
    sim.machine.ports().clear_log();
  }
  // Detaching precedes the checks. A level above 0 would mean that a raise had no matching
  // release, and a listed access would mean that an instruction ran before the raise or after the
  // release.
  void TearDown() override {
    attached.reset();
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
    EXPECT_EQ(sim.machine.iopl_level(), 0);
    EXPECT_TRUE(sim.machine.unprivileged_port_accesses().empty());
  }
  PortPath path() const { return GetParam() == PortMode::instructions ? PortPath::instruction : PortPath::dev_port; }
  ktr::testkit::SimMachine sim;
  std::unique_ptr<AttachedMemIO> attached;
};

TEST_P(PortsInMode, ByteAccessesReachThePort) {
  sim.machine.ports().set_value(0x64, 0x1C);
  std::vector<u32> written;
  // The handler records what the device receives, apart from the log, which records how it got
  // there.
  sim.machine.ports().on_write(0xB2, [&](u16, unsigned, u32 value) { written.push_back(value); });
  EXPECT_EQ(U8PortRead(0x64), 0x1C);
  EXPECT_EQ(U8PortWrite(0xB2, 0xA5), 0);
  EXPECT_EQ(written, std::vector<u32>{0xA5});
  EXPECT_EQ(sim.machine.ports().log(),
            (std::vector<PortAccess>{{0x64, 1, PortDirection::read, 0x1C, path()},
                                     {0xB2, 1, PortDirection::write, 0xA5, path()}}));
}

TEST_P(PortsInMode, WordAccessesAreLittleEndian) {
  // The answer depends on the width. One 16-bit instruction gets 0xBEEF at once, while "/dev/port"
  // asks for a byte at 0xCFC (0xEF) and one at 0xCFD (0xBE). With the low byte at the lower port,
  // both ways give 0xBEEF.
  sim.machine.ports().on_read(0xCFC, [](u16 port, unsigned width) -> u32 {
    if (width == 2) return 0xBEEF;
    return port == 0xCFC ? 0xEF : 0xBE;
  });
  sim.machine.ports().on_read(0xCFD, [](u16, unsigned) -> u32 { return 0xBE; });
  EXPECT_EQ(U16PortRead(0xCFC), 0xBEEF);
  // 0x1234 splits the same way for "/dev/port": 0x34 goes to 0xCF8 first, then 0x12 to 0xCF9.
  EXPECT_EQ(U16PortWrite(0xCF8, 0x1234), 0);
  auto log = sim.machine.ports().log();
  if (GetParam() == PortMode::instructions) {
    // One 16-bit instruction each way.
    EXPECT_EQ(log, (std::vector<PortAccess>{{0xCFC, 2, PortDirection::read, 0xBEEF, path()},
                                            {0xCF8, 2, PortDirection::write, 0x1234, path()}}));
  } else {
    // "/dev/port" moves bytes: the port and the one after it.
    EXPECT_EQ(log, (std::vector<PortAccess>{{0xCFC, 1, PortDirection::read, 0xEF, path()},
                                            {0xCFD, 1, PortDirection::read, 0xBE, path()},
                                            {0xCF8, 1, PortDirection::write, 0x34, path()},
                                            {0xCF9, 1, PortDirection::write, 0x12, path()}}));
  }
}

TEST_P(PortsInMode, OnlyOneAndTwoByteAccesses) {
  u8 value[4] = {};
  for (u32 length : {0u, 3u, 4u}) {
    // Called directly, because the U8 and U16 functions have a fixed width and cannot pass these
    // lengths. A refused length must not reach a port in either direction.
    EXPECT_EQ(ktr::port_access(0x80, length, ktr::PortOp::read, value), -1) << length;
    EXPECT_EQ(ktr::port_access(0x80, length, ktr::PortOp::write, value), -1) << length;
  }
  EXPECT_TRUE(sim.machine.ports().log().empty());
}

INSTANTIATE_TEST_SUITE_P(BothModes, PortsInMode, testing::Values(PortMode::instructions, PortMode::dev_port),
                         [](const auto& param_info) { return ktr::testkit::name_of(param_info.param); });

TEST(PortIO, WithoutContextReadsFloatAndWritesFail) {
  // Nothing is attached in this test, so there is no context to say how ports are reached. Reads
  // then give all ones, as an empty port would, and only writes can report the failure.
  ktr::testkit::SimMachine sim;
  EXPECT_EQ(U8PortRead(0x71), 0xFF);
  EXPECT_EQ(U16PortRead(0x71), 0xFFFF);
  EXPECT_EQ(U8PortWrite(0x70, 1), -1);
  EXPECT_EQ(U16PortWrite(0x70, 1), -1);
  EXPECT_TRUE(sim.machine.ports().log().empty());
}

TEST(PortIO, RefusedPrivilegeFailsTheDirectAccess) {
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  // Refusing the privilege matters only to direct instructions, so the test first makes sure that
  // this mode is active.
  ASSERT_EQ(pMIOCtxData->portAccessMode, static_cast<u32>(MIO_PORT_ACCESS_INSTRUCTIONS));
  // The port holds 0x26, so a result of 0xFF can only come from the failed access and not from an
  // empty port.
  sim.machine.ports().set_value(0x71, 0x26);
  sim.machine.faults().refuse_iopl(EPERM, Repeat::always);
  // The mode chosen at attach stays: no fallback to "/dev/port".
  EXPECT_EQ(U8PortRead(0x71), 0xFF);
  EXPECT_EQ(U16PortRead(0x71), 0xFFFF);
  EXPECT_EQ(U8PortWrite(0x70, 0x0A), -1);
  EXPECT_EQ(U16PortWrite(0x70, 0x0A), -1);
  // The access must be given up once the raise is refused. An instruction issued anyway would
  // appear in one of these two lists.
  EXPECT_TRUE(sim.machine.ports().log().empty());
  EXPECT_TRUE(sim.machine.unprivileged_port_accesses().empty());
}

TEST(PortIO, DevPortFailures) {
  ktr::testkit::SimMachine sim;
  // Selected before the attach. The faults armed later hit single accesses and do not change the
  // mode.
  ktr::testkit::select_port_mode(sim.machine, PortMode::dev_port);
  AttachedMemIO attached;
  sim.machine.ports().set_value(0x71, 0x26);
  // One failure of the device file with the byte a read returns and the status a write returns.
  // Reads give 0xFF in every case, so only the write status tells a failed call (-1) from one that
  // moved nothing (KTR_SHORT_READ).
  struct Case {
    const char* name;
    std::function<void()> arm;
    u8 read;
    s32 write;
  } cases[] = {
      {"open refused", [&] { sim.machine.faults().fail_open("/dev/port", EACCES, Repeat::always); }, 0xFF, -1},
      {"lseek fails", [&] { sim.machine.faults().fail(Call::lseek, "/dev/port", EINVAL, Repeat::always); }, 0xFF, -1},
      {"transfer fails",
       [&] {
         sim.machine.faults().fail(Call::read, "/dev/port", EIO, Repeat::always);
         sim.machine.faults().fail(Call::write, "/dev/port", EIO, Repeat::always);
       },
       0xFF, -1},
      {"nothing moved",
       [&] {
         sim.machine.faults().short_read("/dev/port", 0, Repeat::always);
         sim.machine.faults().short_write("/dev/port", 0, Repeat::always);
       },
       0xFF, KTR_SHORT_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the repeating faults of the previous case before arming the next.
    sim.machine.faults().clear();
    c.arm();
    EXPECT_EQ(U8PortRead(0x71), c.read);
    EXPECT_EQ(U8PortWrite(0x70, 0x0A), c.write);
    // The file is opened for the access itself, so it must be closed again on each of these
    // failure paths.
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
  }
  // Half a word moved: the write is short, the read keeps the missing byte all ones.
  sim.machine.faults().clear();
  sim.machine.faults().short_read("/dev/port", 1);
  // The byte that arrived, 0x26, is the low one. The high byte keeps its preset 0xFF, giving
  // 0xFF26.
  EXPECT_EQ(U16PortRead(0x71), 0xFF26);
  sim.machine.faults().short_write("/dev/port", 1);
  // The code is named after reads but also reports a write that moved only one of its two bytes.
  EXPECT_EQ(U16PortWrite(0x70, 0x0A0B), KTR_SHORT_READ);
}

TEST(PortIO, PrivilegeCallsAreIoplThreeAndZero) {
  ktr::testkit::SimMachine sim;
  // The two calls report success differently: getting the level returns TRUE, releasing it returns
  // 0.
  EXPECT_EQ(ioplSuperGet(), TRUE);
  EXPECT_EQ(sim.machine.iopl_level(), 3);
  EXPECT_EQ(ioplSuperRelease(), 0);
  EXPECT_EQ(sim.machine.iopl_level(), 0);
  sim.machine.faults().refuse_iopl();
  EXPECT_EQ(ioplSuperGet(), FALSE);
  // A refused raise leaves the level at 0.
  EXPECT_EQ(sim.machine.iopl_level(), 0);
}

// The privilege level belongs to the process: threads doing direct accesses
// at once must each find it raised when their instruction runs.
TEST(PortIO, ThreadsNeverIssueAnInstructionWithoutThePrivilege) {
  ktr::testkit::SimMachine sim;
  AttachedMemIO attached;
  ASSERT_EQ(pMIOCtxData->portAccessMode, static_cast<u32>(MIO_PORT_ACCESS_INSTRUCTIONS));
  // 8 threads with 3000 writes and 3000 reads each make 48000 accesses, which the log would
  // otherwise have to keep.
  sim.machine.ports().set_logging(false);
  constexpr int kThreads = 8;
  constexpr int kAccesses = 3000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes to its own port, from 0x400 to 0x407. No device is installed there, so
      // 0xFFFF is the expected reading.
      u16 port = static_cast<u16>(0x400 + t);
      for (int i = 0; i < kAccesses; ++i) {
        if (U8PortWrite(port, static_cast<u8>(i)) != 0) ++failures;
        if (U16PortRead(port) != 0xFFFF) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // If one thread lowered the level between another's raise and its instruction, that instruction
  // would be listed here. Raise, access and release therefore have to hold together across
  // threads.
  EXPECT_TRUE(sim.machine.unprivileged_port_accesses().empty())
      << sim.machine.unprivileged_port_accesses().size() << " instructions ran below the raised level";
  // After the last thread is done, the level must be back at 0, however the raises and releases
  // overlapped.
  EXPECT_EQ(sim.machine.iopl_level(), 0);
}

}  // namespace

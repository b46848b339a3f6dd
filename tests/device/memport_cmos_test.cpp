// CMOS bytes through an index/data pair: the exact port sequence, the index
// restore rule, the RTC's status register C, and the refused ports.
#include <gtest/gtest.h>
#include <ktrbas/device/memport.h>

#include <vector>

#include "sim/cmos_bank.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::CmosBank;
using ktr::sim::PortAccess;
using ktr::sim::PortDirection;
using ktr::sim::PortPath;
using ktr::testkit::AttachedMemIO;
using ktr::testkit::PortMode;

constexpr auto R = PortDirection::read;
constexpr auto W = PortDirection::write;

// Each test runs once per port mode, and the same exact port sequence is expected from both.
class CmosInPortMode : public testing::TestWithParam<PortMode> {
 protected:
  // The mode is selected before the attach, because the attach fixes how ports are reached. The
  // log is cleared last, so nothing done during setup shows up in the exact comparisons.
  void SetUp() override {
    ktr::testkit::select_port_mode(sim.machine, GetParam());
    ktr::testkit::PcPorts pc = ktr::testkit::install_pc_ports(sim.machine);
    rtc = pc.rtc;
    upper = pc.upper;
    vendor = pc.maker;
    attached = std::make_unique<AttachedMemIO>();
    sim.machine.ports().clear_log();
  }
  // The attachment goes first, so a descriptor still open afterwards is a leak. The last check
  // shows that no port instruction ran without the raised privilege level.
  void TearDown() override {
    attached.reset();
    EXPECT_EQ(sim.machine.open_descriptors(), 0u);
    EXPECT_TRUE(sim.machine.unprivileged_port_accesses().empty());
  }
  // Builds an expected one-byte log entry. Only the path differs between the modes, so the tests
  // can state one sequence for both.
  PortAccess at(u16 port, PortDirection direction, u32 value) const {
    PortPath path = GetParam() == PortMode::instructions ? PortPath::instruction : PortPath::dev_port;
    return PortAccess{port, 1, direction, value, path};
  }
  ktr::testkit::SimMachine sim;
  std::shared_ptr<CmosBank> rtc, upper, vendor;
  std::unique_ptr<AttachedMemIO> attached;
};

TEST_P(CmosInPortMode, RtcReadEndsWithStatusRegisterC) {
  // An old index of 0x0D is below 0x40 and would be restored on another bank, so ending at 0x0C
  // shows that the RTC rule takes precedence. Setting the index on the bank directly leaves no log
  // entry.
  rtc->set_index(0x0D);
  rtc->set_byte(0x32, 0x20);
  // A non-zero flag value makes the closing read of register C recognisable in the log as 0x90.
  rtc->raise_flags(0x90);
  u8 value = 0;
  ASSERT_EQ(CMOSByteRead(0x32, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0x20);
  EXPECT_EQ(sim.machine.ports().log(), (std::vector<PortAccess>{at(0x70, R, 0x0D), at(0x70, W, 0x32),
                                                                at(0x71, R, 0x20), at(0x70, W, 0x0C),
                                                                at(0x71, R, 0x90)}));
  // Register C was read and cleared; index 0x0C stays selected, the old one is not restored.
  EXPECT_EQ(rtc->status_c_reads(), 1u);
  EXPECT_EQ(rtc->index(), 0x0C);
}

TEST_P(CmosInPortMode, RtcWriteEndsTheSameWay) {
  rtc->set_index(0x00);
  ASSERT_EQ(CMOSByteWrite(0x40, 0x5A, 0x70, 0x71), 0);
  EXPECT_EQ(rtc->byte(0x40), 0x5A);
  // No flags were raised here, so the closing read of register C gives 0x00. It is still made, as
  // it is after a read.
  EXPECT_EQ(sim.machine.ports().log(), (std::vector<PortAccess>{at(0x70, R, 0x00), at(0x70, W, 0x40),
                                                                at(0x71, W, 0x5A), at(0x70, W, 0x0C),
                                                                at(0x71, R, 0x00)}));
  EXPECT_EQ(rtc->index(), 0x0C);
}

TEST_P(CmosInPortMode, OtherBanksGetTheirIndexBackWhenBelow0x40) {
  // 0x3F is the highest index that is restored. Index 0x91 reaches this bank with bit 7 intact,
  // and the fourth access puts 0x3F back.
  upper->set_index(0x3F);
  upper->set_byte(0x91, 0x77);
  u8 value = 0;
  ASSERT_EQ(CMOSByteRead(0x91, &value, 0x72, 0x73), 0);
  EXPECT_EQ(value, 0x77);
  EXPECT_EQ(sim.machine.ports().log(), (std::vector<PortAccess>{at(0x72, R, 0x3F), at(0x72, W, 0x91),
                                                                at(0x73, R, 0x77), at(0x72, W, 0x3F)}));
  EXPECT_EQ(upper->index(), 0x3F);

  // Starts the log afresh so that the write's four accesses can be compared on their own.
  sim.machine.ports().clear_log();
  vendor->set_index(0x05);
  ASSERT_EQ(CMOSByteWrite(0xE0, 0x01, 0x78, 0x79), 0);
  EXPECT_EQ(vendor->byte(0xE0), 0x01);
  EXPECT_EQ(sim.machine.ports().log(), (std::vector<PortAccess>{at(0x78, R, 0x05), at(0x78, W, 0xE0),
                                                                at(0x79, W, 0x01), at(0x78, W, 0x05)}));
}

TEST_P(CmosInPortMode, AnIndexWithBit7Or6IsNotRestored) {
  // The values set bit 6 alone, bit 7 alone, both, and bit 6 with all lower bits. Three accesses
  // remain (index read, selection, data read), so the bank stays at 0x10.
  for (u8 previous : {0x40, 0x80, 0xC0, 0x7F}) {
    SCOPED_TRACE(previous);
    sim.machine.ports().clear_log();
    upper->set_index(previous);
    u8 value = 0;
    ASSERT_EQ(CMOSByteRead(0x10, &value, 0x72, 0x73), 0);
    EXPECT_EQ(sim.machine.ports().log().size(), 3u);
    EXPECT_EQ(upper->index(), 0x10);
  }
}

TEST_P(CmosInPortMode, PortsOutsideTheCmosRangeTouchNothing) {
  // 0x6F and 0x7A lie just outside the accepted range. 0x10070 and 0x10071 would turn into valid
  // ports if cut to 16 bits, so the range must be checked on the full 32-bit values.
  struct Ports {
    u32 index;
    u32 data;
  } refused[] = {{0x70, 0x7A}, {0x6F, 0x71}, {0x7A, 0x71}, {0x10070, 0x71}, {0x70, 0x10071}, {0, 0}};
  for (const Ports& p : refused) {
    SCOPED_TRACE(testing::Message() << std::hex << p.index << "/" << p.data);
    // The marker 0x33 must survive, since a refused read may not store anything.
    u8 value = 0x33;
    EXPECT_EQ(CMOSByteRead(0x10, &value, p.index, p.data), -1);
    EXPECT_EQ(value, 0x33);
    EXPECT_EQ(CMOSByteWrite(0x10, 0x44, p.index, p.data), -1);
  }
  EXPECT_TRUE(sim.machine.ports().log().empty());
  u8 value;
  // The index port may even lie above the data port. This read does reach the ports, hence the
  // cleared log before the next check.
  EXPECT_EQ(CMOSByteRead(0x10, &value, 0x79, 0x70), 0);  // any pair within the range is taken
  sim.machine.ports().clear_log();
  // With valid ports, a null destination is still refused before the first port access, so the
  // selected index is not disturbed.
  EXPECT_EQ(CMOSByteRead(0x10, nullptr, 0x70, 0x71), -1);
  EXPECT_TRUE(sim.machine.ports().log().empty());
}

INSTANTIATE_TEST_SUITE_P(BothPortModes, CmosInPortMode, testing::Values(PortMode::instructions, PortMode::dev_port),
                         [](const auto& param_info) { return ktr::testkit::name_of(param_info.param); });

TEST(Cmos, RtcStatusRegistersAsTheClockShowsThem) {
  ktr::testkit::SimMachine sim;
  auto rtc = ktr::testkit::install_pc_ports(sim.machine).rtc;
  AttachedMemIO attached;
  rtc->set_byte(CmosBank::kStatusA, 0x26);
  // The update shows in one read of status A: 0x26 with bit 7 set is 0xA6. The second read finds
  // the bit gone.
  rtc->begin_update(1);
  u8 value = 0;
  ASSERT_EQ(CMOSByteRead(CmosBank::kStatusA, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0xA6);  // update in progress
  ASSERT_EQ(CMOSByteRead(CmosBank::kStatusA, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0x26);
  // Register C shows the flags once: the read that ends each access clears them.
  rtc->raise_flags(0x40);
  // This access reads register C twice: the first read returns 0x40 and clears it, and the closing
  // read gets 0. The next call therefore returns 0x00.
  ASSERT_EQ(CMOSByteRead(CmosBank::kStatusC, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0x40);
  ASSERT_EQ(CMOSByteRead(CmosBank::kStatusC, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0x00);
  // The two status A reads each end with one read of register C, and the two status C reads each
  // make two: 2 + 4 = 6.
  EXPECT_EQ(rtc->status_c_reads(), 6u);
  // The NMI-disable bit of the index selects no other register.
  rtc->set_byte(0x0E, 0x99);
  // 0x8E without bit 7 is 0x0E, the register set just above.
  ASSERT_EQ(CMOSByteRead(0x8E, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0x99);
}

TEST(Cmos, AnIndexPortThatFloatsIsNeverWrittenBack) {
  ktr::testkit::SimMachine sim;
  // Without readback the index port floats and reads as all ones. Bits 7 and 6 are then set, so
  // the restore rule skips the write.
  auto bank = CmosBank::install(sim.machine.ports(), 0x72, {.registers = 256, .index_readback = false});
  AttachedMemIO attached;
  bank->set_byte(0x20, 0x12);
  u8 value = 0;
  ASSERT_EQ(CMOSByteRead(0x20, &value, 0x72, 0x73), 0);
  EXPECT_EQ(value, 0x12);
  EXPECT_EQ(sim.machine.ports().log_of(0x72).size(), 2u);  // the read and the selection only
}

TEST(Cmos, FailedPortAccessesAreNotReported) {
  ktr::testkit::SimMachine sim;
  ktr::testkit::select_port_mode(sim.machine, PortMode::dev_port);
  AttachedMemIO attached;
  // Armed after the attach, so "/dev/port" is already the chosen mode and each later open fails.
  sim.machine.faults().fail_open("/dev/port", EACCES, ktr::sim::Repeat::always);
  u8 value = 0;
  // The result 0 covers only the arguments. A failed data read shows up as 0xFF in the value,
  // which cannot be told apart from a stored 0xFF.
  EXPECT_EQ(CMOSByteRead(0x10, &value, 0x70, 0x71), 0);
  EXPECT_EQ(value, 0xFF);
  EXPECT_EQ(CMOSByteWrite(0x10, 0x01, 0x70, 0x71), 0);
}

}  // namespace

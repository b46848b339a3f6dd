// Busy waits counted in reads of port 0x80, and elapsed whole seconds.
#include <gtest/gtest.h>
#include <ktrbas/device/memport.h>
#include <sys/time.h>

#include "sim/post_code_port.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace {

using ktr::sim::PostCodePort;
using ktr::testkit::AttachedMemIO;

class BusyWait : public testing::Test {
 protected:
  void SetUp() override {
    delay = ktr::testkit::install_pc_ports(sim.machine).delay;
    attached = std::make_unique<AttachedMemIO>();
  }
  ktr::testkit::SimMachine sim;
  std::shared_ptr<PostCodePort> delay;
  std::unique_ptr<AttachedMemIO> attached;
};

TEST_F(BusyWait, StallReadsPort0x80CountTimes) {
  StallExecutionProcessor(0);
  EXPECT_EQ(delay->reads(), 0u);
  StallExecutionProcessor(25);
  EXPECT_EQ(delay->reads(), 25u);
  EXPECT_EQ(sim.machine.ports().log_of(0x80).size(), 25u);
  EXPECT_TRUE(delay->codes().empty());
}

TEST_F(BusyWait, ALimitOfZeroStillReadsOnceAndStallsOnce) {
  sim.machine.ports().set_value(0x64, 0x02);
  u32 longest = 0;
  EXPECT_EQ(ShortWaitForPortValue(0, 0, 0x64, 0x02, 0x00, &longest), KTR_TIMED_OUT);
  EXPECT_EQ(sim.machine.ports().log_of(0x64).size(), 1u);
  EXPECT_EQ(delay->reads(), 4u);
  EXPECT_EQ(longest, 0u);
}

TEST_F(BusyWait, WaitsUntilTheMaskedValueShows) {
  // The port's bit 1 clears on its fourth read.
  int reads = 0;
  sim.machine.ports().on_read(0x64, [&](u16, unsigned) -> u32 { return ++reads >= 4 ? 0x1C : 0x1E; });
  u32 longest = 5;
  EXPECT_EQ(ShortWaitForPortValue(100, 0xDEAD, 0x10064, 0x02, 0x00, &longest), 0);  // the port is cut to 16 bits
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(delay->reads(), 12u);
  EXPECT_EQ(longest, 12u);  // three stalls of 4
  // A shorter wait leaves the longest one.
  reads = 3;
  EXPECT_EQ(ShortWaitForPortValue(100, 0, 0x64, 0x02, 0x00, &longest), 0);
  EXPECT_EQ(longest, 12u);
  EXPECT_EQ(ShortWaitForPortValue(100, 0, 0x64, 0x02, 0x00, nullptr), 0);
}

TEST_F(BusyWait, GivesUpAtTheLimit) {
  sim.machine.ports().set_value(0x64, 0xFF);
  EXPECT_EQ(ShortWaitForPortValue(10, 0, 0x64, 0x01, 0x00, nullptr), KTR_TIMED_OUT);
  // Reads at waited 0, 4 and 8; each followed by a stall.
  EXPECT_EQ(sim.machine.ports().log_of(0x64).size(), 3u);
  EXPECT_EQ(delay->reads(), 12u);
}

TEST(ElapsedTime, WholeSecondsSinceThePreviousCall) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  s64 now_ms = static_cast<s64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
  ElapsedTimeRecord record{0, now_ms - 7500, 0};
  s64 elapsed = GetElapsedTimeInSecs(&record);
  EXPECT_GE(elapsed, 7);
  EXPECT_LE(elapsed, 8);
  EXPECT_EQ(record.elapsedSecs, static_cast<u32>(elapsed));
  EXPECT_EQ(record.currentMs, record.previousMs);
  EXPECT_GE(record.currentMs, now_ms);
  EXPECT_EQ(GetElapsedTimeInSecs(&record), 0);
  // A previous time in the future gives a negative count, kept in the low 32 bits.
  record.previousMs = record.currentMs + 3000 + 999;
  s64 back = GetElapsedTimeInSecs(&record);
  EXPECT_LE(back, -3);
  EXPECT_GE(back, -4);
  EXPECT_EQ(record.elapsedSecs, static_cast<u32>(back));
  EXPECT_EQ(GetElapsedTimeInSecs(nullptr), 0);
}

}  // namespace

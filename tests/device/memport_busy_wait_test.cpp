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

s64 now_ms() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<s64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// The whole seconds (cut toward zero) from previous to a moment between the
// clock readings before and after, with a millisecond for the call's own
// rounding: however long the machine took between the readings, the call's
// result lies in this range.
struct Seconds {
  s64 low, high;
};
Seconds whole_seconds(s64 before, s64 after, s64 previous) {
  return {(before - 1 - previous) / 1000, (after + 1 - previous) / 1000};
}

TEST(ElapsedTime, WholeSecondsSinceThePreviousCall) {
  s64 before = now_ms();
  ElapsedTimeRecord record{0, before - 7500, 0};
  s64 elapsed = GetElapsedTimeInSecs(&record);
  s64 after = now_ms();
  Seconds expected = whole_seconds(before, after, before - 7500);
  EXPECT_GE(elapsed, expected.low);
  EXPECT_LE(elapsed, expected.high);
  EXPECT_EQ(record.elapsedSecs, static_cast<u32>(elapsed));
  EXPECT_EQ(record.currentMs, record.previousMs);
  EXPECT_GE(record.currentMs, before - 1);
  EXPECT_LE(record.currentMs, after + 1);
  // At once again: no whole second since the first call, unless the machine
  // took one between them.
  s64 first = record.currentMs;
  s64 again = GetElapsedTimeInSecs(&record);
  expected = whole_seconds(first, now_ms(), first);
  EXPECT_GE(again, 0);
  EXPECT_LE(again, expected.high);
  // A previous time in the future gives a negative count (-3 at once), kept
  // in the low 32 bits.
  record.previousMs = record.currentMs + 3000 + 999;
  const s64 previous = record.previousMs;
  before = now_ms();
  s64 back = GetElapsedTimeInSecs(&record);
  expected = whole_seconds(before, now_ms(), previous);
  EXPECT_GE(back, expected.low);
  EXPECT_LE(back, expected.high);
  EXPECT_EQ(record.elapsedSecs, static_cast<u32>(back));
  EXPECT_EQ(GetElapsedTimeInSecs(nullptr), 0);
}

}  // namespace

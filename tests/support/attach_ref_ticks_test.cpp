/*
 * Pins down the tick clock, the arithmetic on tick values, the export context calls and the CRC
 * facade. The clock is held between two outside readings, while the arithmetic uses fixed numbers
 * and does not depend on real time. SM calls are run beside their counterparts and must behave
 * alike.
 */
#include <ktrbas/digest.h>
#include <ktrbas/support/attach.h>

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>

namespace {

TEST(RefTicks, WallClockMilliseconds) {
  struct timeval before;
  gettimeofday(&before, nullptr);
  s64 ticks = OSRefTicksGet();
  struct timeval after;
  gettimeofday(&after, nullptr);
  // Both bounds drop the part below a millisecond, so 5 s and 1999 us give 5001. They are
  // inclusive because all the readings may fall in one millisecond.
  s64 low = static_cast<s64>(before.tv_sec) * 1000 + before.tv_usec / 1000;
  s64 high = static_cast<s64>(after.tv_sec) * 1000 + after.tv_usec / 1000;
  EXPECT_GE(ticks, low);
  EXPECT_LE(ticks, high);
  EXPECT_GE(SMRefTicksGet(), ticks);
}

TEST(RefTicks, ValidityAndDifference) {
  EXPECT_FALSE(SUPTMiscRefTicksIsValid(-1));
  EXPECT_TRUE(SUPTMiscRefTicksIsValid(0));
  // -2 passes where -1 does not, so validity is not a test of the sign.
  EXPECT_TRUE(SUPTMiscRefTicksIsValid(-2));
  EXPECT_EQ(SUPTMiscRefTicksDiff(100, 40), 0);
  EXPECT_EQ(SUPTMiscRefTicksDiff(40, 100), 60);
  EXPECT_EQ(SUPTMiscRefTicksDiff(5, 5), 0);
  // The true difference is 2^64 - 1, which does not fit in s64: the result must stop at INT64_MAX
  // instead of wrapping to -1.
  EXPECT_EQ(SUPTMiscRefTicksDiff(INT64_MIN, INT64_MAX), INT64_MAX);
}

// The limit is passed only when elapsed exceeds it: 50 of 50 is in time, 51 is not. With a timeout
// of -1, one elapsed tick sets pastLimit but not timedOut.
TEST(RefTicks, TimerCheck) {
  struct Case {
    s64 start, now, timeout;
    booln result;
    s64 elapsed;
    booln pastLimit, timedOut;
  } cases[] = {
      {0, 50, 50, TRUE, 50, FALSE, FALSE},
      {0, 51, 50, TRUE, 51, TRUE, TRUE},
      {0, 1, -1, TRUE, 1, TRUE, FALSE},
      {0, 0, -1, TRUE, 0, FALSE, FALSE},
      {100, 40, 10, TRUE, 0, FALSE, FALSE},
      {0, 10, -2, TRUE, 10, TRUE, TRUE},  // signed comparison
      {-1, 10, 5, FALSE, 77, 7, 7},
      {0, -1, 5, FALSE, 77, 7, 7},
  };
  for (const auto& c : cases) {
    // No valid row expects 77 or 7, so the two rows with a tick of -1 show that a refused call
    // writes none of its outputs.
    s64 elapsed = 77;
    booln pastLimit = 7;
    booln timedOut = 7;
    EXPECT_EQ(SUPTMiscRefTicksDiffCheckTimer(c.start, c.now, c.timeout, &elapsed, &pastLimit, &timedOut), c.result);
    EXPECT_EQ(elapsed, c.elapsed) << c.start << " " << c.now << " " << c.timeout;
    EXPECT_EQ(pastLimit, c.pastLimit) << c.start << " " << c.now << " " << c.timeout;
    EXPECT_EQ(timedOut, c.timedOut) << c.start << " " << c.now << " " << c.timeout;
  }
  EXPECT_TRUE(SUPTMiscRefTicksDiffCheckTimer(0, 51, 50, nullptr, nullptr, nullptr));
  booln timedOut = FALSE;
  EXPECT_TRUE(SMRefTicksDiffCheckTimer(0, 51, 50, nullptr, nullptr, &timedOut));
  EXPECT_TRUE(timedOut);
}

TEST(ExportContext, AlwaysZero) {
  u32 context = 99;
  OSGetExportContext(&context);
  EXPECT_EQ(context, 0u);
  context = 99;
  SMGetExportContext(&context);
  EXPECT_EQ(context, 0u);
  u32 saved = 5;
  u32 value = 6;
  OSSetExportContext(&saved, &value);
  SMSetExportContext(&saved, &value);
  OSResetExportContext(&saved);
  SMResetExportContext(&saved);
  EXPECT_EQ(saved, 5u);
  EXPECT_EQ(value, 6u);
}

}  // namespace

namespace {

TEST(Facade, CrcForwardsUnchanged) {
  const char text[] = "123456789";
  EXPECT_EQ(SMGenerateCRC32(text, 9, 9), GenerateCRC32(text, 9, 9));
  EXPECT_EQ(SMGenerateCRC32(text, 4, 16), GenerateCRC32(text, 4, 16));
  EXPECT_EQ(SMGenerateCRC32(nullptr, 0, 0), 0xFFFFFFFFu);
}

}  // namespace

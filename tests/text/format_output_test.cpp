// Result, truncation and buffer rules of the formatting engine.
#include <ktrbas/text/format.h>

#include <gtest/gtest.h>

#include <cstring>

#include "testkit/format_calls.h"

namespace {

using ktr::testkit::engine_format;
using ktr::testkit::locked_format;

TEST(FormatOutput, StoresAtMostSizeMinusOneAndReportsTheStoredCount) {
  char buffer[8];
  // The fill makes untouched bytes recognizable. With size 4, index 3 takes the terminator and
  // index 4 must still be 'Z'.
  std::memset(buffer, 'Z', sizeof buffer);
  booln truncated = FALSE;
  EXPECT_EQ(engine_format(buffer, 4, &truncated, "%s", "abcdef"), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'Z');
  EXPECT_EQ(truncated, TRUE);

  // Reset so that TRUE can only come from the locked call.
  truncated = FALSE;
  EXPECT_EQ(locked_format(buffer, 4, &truncated, "%s", "abcdef"), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(truncated, TRUE);

  // The result is what was stored, not the length the output would have had.
  EXPECT_EQ(OSsnprintf(buffer, 5, "%d", 123456), 4);
  EXPECT_STREQ(buffer, "1234");
}

TEST(FormatOutput, SizeOneStoresOnlyTheTerminatorAndSizeZeroNothing) {
  char buffer[4] = {'Z', 'Z', 'Z', 'Z'};
  booln truncated = FALSE;
  EXPECT_EQ(engine_format(buffer, 1, &truncated, "abc"), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'Z');
  EXPECT_EQ(truncated, TRUE);

  // Refilled because the call with size 1 put a terminator in buffer[0].
  std::memset(buffer, 'Z', sizeof buffer);
  truncated = FALSE;
  EXPECT_EQ(engine_format(buffer, 0, &truncated, "abc"), 0);
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_EQ(truncated, TRUE);

  // Empty output loses nothing, whatever the size.
  truncated = TRUE;
  EXPECT_EQ(engine_format(buffer, 0, &truncated, ""), 0);
  EXPECT_EQ(truncated, FALSE);
}

TEST(FormatOutput, ExactFitIsNotTruncatedAndTheFlagStartsFalse) {
  char buffer[4];
  booln truncated = TRUE;
  // "%c" followed by a literal "c": three characters and the terminator fill all four bytes.
  EXPECT_EQ(engine_format(buffer, 4, &truncated, "a%cc", 'b'), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(truncated, FALSE);
  // No flag given: nothing is written through it.
  EXPECT_EQ(engine_format(buffer, 2, nullptr, "abc"), 1);
  EXPECT_STREQ(buffer, "a");
}

TEST(FormatOutput, NullBufferCountsWhatWouldBeStored) {
  booln truncated = FALSE;
  // The size limit holds without a buffer too: six characters are cut to 4 - 1 = 3.
  EXPECT_EQ(engine_format(nullptr, 4, &truncated, "%s", "abcdef"), 3);
  EXPECT_EQ(truncated, TRUE);
  // "00042|xy" is 5 + 1 + 2 = 8 characters, well under the limit of 99.
  EXPECT_EQ(engine_format(nullptr, 100, &truncated, "%05d|%s", 42, "xy"), 8);
  EXPECT_EQ(truncated, FALSE);
  EXPECT_EQ(engine_format(nullptr, 0, &truncated, "abc"), 0);
}

TEST(FormatOutput, NullFormatIsEmptyOutput) {
  char buffer[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(engine_format(buffer, sizeof buffer, nullptr, nullptr), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(OSsnprintf(buffer, sizeof buffer, nullptr), 0);
}

TEST(FormatOutput, RunningCountCountsDroppedCharacters) {
  char buffer[4];
  int count = -1;
  short shortCount = -1;
  long longCount = -1;
  // Only "abc" is stored, yet both counts after "abcdef" are 6, and the "-" brings the last one to
  // 7. Each length modifier must match the type of its pointer, or the write would have the wrong
  // width.
  EXPECT_EQ(engine_format(buffer, sizeof buffer, nullptr, "abcdef%n%hn-%ln", &count, &shortCount,
                          &longCount),
            3);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(shortCount, 6);
  EXPECT_EQ(longCount, 7);
  // A NULL count pointer is skipped, not written.
  EXPECT_EQ(engine_format(buffer, sizeof buffer, nullptr, "ab%nc", static_cast<int*>(nullptr)), 3);
}

TEST(FormatOutput, HugeWidthsAreCountedNotStored) {
  char buffer[16];
  int count = 0;
  booln truncated = FALSE;
  // The padding alone fills the 15 stored characters, so the digit 7 is dropped while the count
  // still reaches the full width.
  EXPECT_EQ(engine_format(buffer, sizeof buffer, &truncated, "%2000000000d%n", 7, &count), 15);
  EXPECT_EQ(count, 2000000000);
  EXPECT_EQ(truncated, TRUE);
  EXPECT_EQ(std::string(buffer), std::string(15, ' '));
  // Width digits beyond the largest int saturate instead of wrapping.
  EXPECT_EQ(engine_format(nullptr, 10, nullptr, "%99999999999999d", 1), 9);
  // A negative "*" width means left-justified with its magnitude, and the magnitude of the
  // smallest int does not fit an int. The digit therefore comes first and padding fills the other
  // 14 places.
  EXPECT_EQ(engine_format(buffer, sizeof buffer, nullptr, "%*d", -2147483647 - 1, 1), 15);
  EXPECT_EQ(buffer[0], '1');
  // Huge precisions of a floating conversion: zeros past the exact digits.
  EXPECT_EQ(engine_format(nullptr, 0x7FFFFFFF, nullptr, "%.100000f", 0.5), 100002);
  // "5." and 5000 zeros, then "e-01": 2 + 5000 + 4 = 5006. The fixed form above is "0." and 100000
  // digits, 100002 in all.
  EXPECT_EQ(engine_format(nullptr, 0x7FFFFFFF, nullptr, "%.5000e", 0.5), 5006);
}

}  // namespace

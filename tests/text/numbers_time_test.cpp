// Times as text.
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The C library's own ctime text of t, without the line feed.
std::string reference_text(time_t t) {
  // ctime_r needs at least 26 bytes: 24 characters, the line feed and the NUL.
  char text[32];
  // ctime_r uses the local time zone, so comparing with it keeps the tests independent of the zone
  // of the machine they run on.
  std::string out = ctime_r(&t, text);
  out.pop_back();
  return out;
}

TEST(NumbersTime, TheLocalTimeTextWithoutLineFeed) {
  for (time_t t : {time_t{0}, time_t{86399}, time_t{1000000000}, time_t{0x7FFFFFFF}}) {
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_EQ(TimeToUTF8Str(&t, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), reference_text(t));
    EXPECT_EQ(std::strlen(buffer), 24u);
  }
}

TEST(NumbersTime, ShortBuffersGetTheStartOfTheText) {
  time_t t = 0;
  std::string full = reference_text(t);
  char buffer[32];
  std::memset(buffer, 'Z', sizeof buffer);
  ASSERT_EQ(TimeToUTF8Str(&t, buffer, 10), 0);
  // Size 10 gives nine characters and the NUL at index 9, so index 10 is the first byte that must
  // stay untouched.
  EXPECT_EQ(std::string(buffer), full.substr(0, 9));
  EXPECT_EQ(buffer[10], 'Z');
  // 25 bytes hold the whole text; the line feed would be the 25th character.
  ASSERT_EQ(TimeToUTF8Str(&t, buffer, 25), 0);
  EXPECT_EQ(std::string(buffer), full);
  ASSERT_EQ(TimeToUTF8Str(&t, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  // Size 0 writes nothing.
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(TimeToUTF8Str(&t, buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'Z');
}

TEST(NumbersTime, Failures) {
  char buffer[32];
  // One second before the epoch; both functions refuse it.
  time_t before1970 = -1;
  EXPECT_EQ(TimeToUTF8Str(nullptr, buffer, sizeof buffer), -1);
  EXPECT_EQ(TimeToUTF8Str(&before1970, buffer, sizeof buffer), -1);
  time_t t = 0;
  EXPECT_EQ(TimeToUTF8Str(&t, nullptr, sizeof buffer), 271);  // a size without a buffer
  u16 units[32];
  u32 size = sizeof units;
  EXPECT_EQ(UCS2TimeToStr(nullptr, units, &size), -1);
  EXPECT_EQ(UCS2TimeToStr(&before1970, units, &size), -1);
  EXPECT_EQ(UCS2TimeToStr(&t, units, nullptr), -1);
  size = 10;
  EXPECT_EQ(UCS2TimeToStr(&t, units, &size), -1);  // too small
  // The refusal leaves the size at 10 and does not store the 50 bytes needed.
  EXPECT_EQ(size, 10u);
}

TEST(NumbersTime, Ucs2Form) {
  time_t t = 1000000000;
  std::string expected = reference_text(t);
  u32 size = 0;
  ASSERT_EQ(UCS2TimeToStr(&t, nullptr, &size), 0);
  // 24 characters and the terminator make 25 units of two bytes.
  EXPECT_EQ(size, 50u);
  u16 units[32];
  size = sizeof units;
  ASSERT_EQ(UCS2TimeToStr(&t, units, &size), 0);
  EXPECT_EQ(size, 50u);
  std::string narrowed;
  // The text is plain ASCII, so narrowing each unit to a char loses nothing.
  for (u16* p = units; *p; ++p) narrowed += static_cast<char>(*p);
  EXPECT_EQ(narrowed, expected);
}

}  // namespace

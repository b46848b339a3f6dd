/*
 * Checks the time conversions in a fixed zone and the tokenizers that keep their position in a
 * caller's variable. The fixture replaces the process-wide TZ around each time test, since the
 * expected hours depend on it. ctime_s and asctime_s empty a usable buffer when they fail, but
 * leave it alone when its size is given as 0. The tokenizer tests need no zone, and their calls
 * must run in order because each continues where the last one stopped.
 */
#include <ktrbas/text/wide_string.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

// Runs each test in a fixed time zone and puts the process's own back after.
class BoundedTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* tz = getenv("TZ")) saved_ = tz;
    // In this notation a positive number means hours west of UTC, and no daylight rule is given,
    // so the offset is five hours all year.
    setenv("TZ", "EST5", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Needed on both paths; without it the C library could keep using the test's zone after TZ is
    // restored.
    tzset();
  }
  // Empty when TZ was not set at all, which differs from TZ set to an empty text; TearDown removes
  // the variable in the first case only.
  std::optional<std::string> saved_;
};

// Time 0 less five hours falls on the previous evening. The text has 25 characters with its
// newline, so 26 cells are the least that hold it.
constexpr const char* kEpochInEst = "Wed Dec 31 19:00:00 1969\n";

TEST_F(BoundedTime, TimezoneIsSecondsWestOfUtc) {
  s32 west = 0;
  EXPECT_EQ(_get_timezone(nullptr), 22);
  EXPECT_EQ(_get_timezone(&west), 0);
  EXPECT_EQ(west, 5 * 3600);

  setenv("TZ", "UTC-2", 1);  // changed without tzset: the call reads the zone again
  EXPECT_EQ(_get_timezone(&west), 0);
  // "UTC-2" lies two hours east, so the count of seconds west is negative: -7200.
  EXPECT_EQ(west, -2 * 3600);
}

TEST_F(BoundedTime, Localtime) {
  // One day after the epoch is January 2, 00:00 UTC, which is January 1, 19:00 in the test zone.
  time_t t = 86400;
  struct tm tm {};
  EXPECT_EQ(localtime_s(&tm, nullptr), 22);
  EXPECT_EQ(localtime_s(nullptr, &t), 22);
  ASSERT_EQ(localtime_s(&tm, &t), 0);
  EXPECT_EQ(tm.tm_year, 70);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_hour, 19);
}

TEST_F(BoundedTime, CtimeChecksAndFormats) {
  time_t epoch = 0;
  time_t negative = -1;
  struct Case {
    const char* what;
    size_t size;
    const time_t* time;
    s32 status;
    const char* text;
  };
  for (const Case& c : {Case{"size 25", 25, &epoch, 22, ""}, Case{"no time", 26, nullptr, 22, ""},
                        Case{"negative time", 26, &negative, 22, ""}, Case{"epoch", 26, &epoch, 0, kEpochInEst}}) {
    GuardedBuffer<char> dst(c.size, "zzzz");
    EXPECT_EQ(ctime_s(dst.data(), c.size, c.time), c.status) << c.what;
    EXPECT_EQ(dst.text(), c.text) << c.what;
    EXPECT_TRUE(dst.guards_intact()) << c.what;
  }
  // With size 0 or a null destination there is no cell the call may write, so the text is not
  // cleared as in the rows above.
  GuardedBuffer<char> untouched(26, "zzzz");
  EXPECT_EQ(ctime_s(untouched.data(), 0, &epoch), 22);
  EXPECT_EQ(ctime_s(nullptr, 26, &epoch), 22);
  EXPECT_TRUE(untouched.untouched());
}

TEST_F(BoundedTime, AsctimeChecksEveryField) {
  // The accepted starting point, January 1, 1970, a Thursday. The day must be set because a zeroed
  // tm has day 0, which is itself refused.
  struct tm valid {};
  valid.tm_year = 70;
  valid.tm_mday = 1;
  valid.tm_wday = 4;
  struct Case {
    const char* what;
    std::function<void(struct tm&)> change;
  };
  for (const Case& c : {
           Case{"seconds 60", [](struct tm& t) { t.tm_sec = 60; }},
           Case{"negative seconds", [](struct tm& t) { t.tm_sec = -1; }},
           Case{"minutes 60", [](struct tm& t) { t.tm_min = 60; }},
           Case{"negative minutes", [](struct tm& t) { t.tm_min = -1; }},
           Case{"hours 24", [](struct tm& t) { t.tm_hour = 24; }},
           Case{"negative hours", [](struct tm& t) { t.tm_hour = -1; }},
           Case{"day 0", [](struct tm& t) { t.tm_mday = 0; }},
           Case{"day 32", [](struct tm& t) { t.tm_mday = 32; }},
           Case{"month 12", [](struct tm& t) { t.tm_mon = 12; }},
           Case{"year -1", [](struct tm& t) { t.tm_year = -1; }},
           Case{"weekday 7", [](struct tm& t) { t.tm_wday = 7; }},
           Case{"day of year 366", [](struct tm& t) { t.tm_yday = 366; }},
       }) {
    // A fresh copy for each row, so only the one changed field can cause the refusal.
    struct tm tm = valid;
    c.change(tm);
    GuardedBuffer<char> dst(26, "zzzz");
    EXPECT_EQ(asctime_s(dst.data(), 26, &tm), 22) << c.what;
    EXPECT_EQ(dst.text(), "") << c.what;
  }

  GuardedBuffer<char> dst(26, "zzzz");
  EXPECT_EQ(asctime_s(dst.data(), 25, &valid), 22);
  EXPECT_EQ(dst.text(), "");
  EXPECT_EQ(asctime_s(dst.data(), 26, nullptr), 22);

  // The highest accepted value in the fields set here. They are checked for range, not against
  // each other: December 31, 1970 was a Thursday, yet weekday 6 is printed as "Sat".
  struct tm edge = valid;
  edge.tm_sec = 59;
  edge.tm_min = 59;
  edge.tm_hour = 23;
  edge.tm_mday = 31;
  edge.tm_mon = 11;
  edge.tm_wday = 6;
  edge.tm_yday = 365;
  ASSERT_EQ(asctime_s(dst.data(), 26, &edge), 0);
  EXPECT_EQ(dst.text(), "Sat Dec 31 23:59:59 1970\n");
  EXPECT_TRUE(dst.guards_intact());

  // A five-digit year does not fit the 26-character form: the call fails
  // and leaves no cut text behind.
  struct tm far = valid;
  // Years count from 1900, so this is 11900.
  far.tm_year = 10000;
  GuardedBuffer<char> farDst(26, "zzzz");
  EXPECT_EQ(asctime_s(farDst.data(), 26, &far), -1);
  EXPECT_EQ(farDst.text(), "");
  EXPECT_TRUE(farDst.guards_intact());

  GuardedBuffer<char> untouched(26, "zzzz");
  EXPECT_EQ(asctime_s(untouched.data(), 0, &valid), 22);
  EXPECT_EQ(asctime_s(nullptr, 26, &valid), 22);
  EXPECT_TRUE(untouched.untouched());
}

// Runs of delimiters count as one and leading ones are skipped, so no empty tokens appear between
// "a" and "bc". The text is a writable array because the tokenizer ends tokens inside it.
TEST(BoundedTokenize, StrtokWithContext) {
  char text[] = ",a,,bc;d";
  char* context = nullptr;
  EXPECT_STREQ(strtok_s(text, ",;", &context), "a");
  EXPECT_STREQ(strtok_s(nullptr, ",;", &context), "bc");
  EXPECT_STREQ(strtok_s(nullptr, ",;", &context), "d");
  EXPECT_EQ(strtok_s(nullptr, ",;", &context), nullptr);

  char other[] = "x y";
  EXPECT_EQ(strtok_s(other, nullptr, &context), nullptr);
  EXPECT_EQ(strtok_s(other, " ", nullptr), nullptr);
  context = nullptr;
  EXPECT_EQ(strtok_s(nullptr, " ", &context), nullptr);  // nothing to continue from
  // The refused calls must not have cut the text at its blank.
  EXPECT_STREQ(other, "x y");
}

// The same contract for wide text, with a non-ASCII token and a double blank that must not yield
// an empty one.
TEST(BoundedTokenize, WcstokWithContext) {
  wchar_t text[] = L"\u00e9 f  g";
  wchar_t* context = nullptr;
  EXPECT_STREQ(wcstok_s(text, L" ", &context), L"\u00e9");
  EXPECT_STREQ(wcstok_s(nullptr, L" ", &context), L"f");
  EXPECT_STREQ(wcstok_s(nullptr, L" ", &context), L"g");
  EXPECT_EQ(wcstok_s(nullptr, L" ", &context), nullptr);

  wchar_t other[] = L"x";
  EXPECT_EQ(wcstok_s(other, nullptr, &context), nullptr);
  EXPECT_EQ(wcstok_s(other, L" ", nullptr), nullptr);
  context = nullptr;
  EXPECT_EQ(wcstok_s(nullptr, L" ", &context), nullptr);
}

}  // namespace

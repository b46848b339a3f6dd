// Numbers, booleans, byte arrays and UCS-2 strings read from value texts.
#include <ktrbas/ini/reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::IniEnv;

// Checks how the typed readers turn a value's text into numbers, booleans, bytes and UCS-2
// strings. All tests read one file, written anew from content_ before each of them. Most run a
// table of keys and compare status, result and size; the results start from odd values so that an
// untouched variable shows. A default can replace a value that is missing or cannot be decoded,
// but the status still reports the reason.
class IniTypedReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = env_.path("typed.ini");
    ASSERT_TRUE(ktr::testkit::write_file(path_, content_));
  }
  const char* path() const { return path_.c_str(); }

  IniEnv env_;
  std::string path_;
  // The 8200 digits of "long" exceed the 8192 bytes allowed for a value text, yet the line stays
  // below the 8449 bytes of a piece, so it is the value limit that is met.
  std::string content_ =
      "[N]\n"
      "u=4294967295\nu_over=4294967296\nu_neg=-1\nu_text=abc\nu_lead= \t17x\n"
      "s=-2147483648\ns_over=99999999999\ns_under=-99999999999\n"
      "u64=18446744073709551615\nu64_over=18446744073709551616\nu64_neg=-5\n"
      "s64=-9223372036854775808\ns64_plus=+12abc\n"
      "d=2.5\nd_exp=-1e300\nd_text=x\n"
      "crlf=7\r\n"
      "t1=true\nt2=True \nt3=TRUE more words\nf=FaLsE\nyes=yes\nblank=   \nempty=\n"
      "hex=0x01,0xAB,0xFF\nhex_short=0x1,0x2\nhex_big=0x100,0x0\nhex_none=zzzz\nhex_one=0x7F\n"
      "wide=0x41,0x00,0x42,0x00,0x00,0x00\n"
      "long=" + std::string(8200, '1') + "\n";
};

TEST_F(IniTypedReaders, U32FollowsTheSystemConversion) {
  struct Case {
    const char* key;
    u32 value;
  };
  // Too large a number is held at the maximum, and -1 gives the maximum too. Text without a number
  // is no error: "abc" reads as 0 with success. Leading blanks are skipped, and reading stops at
  // the first character that is not a digit.
  for (const Case& c : {Case{"u", 4294967295u}, Case{"u_over", 4294967295u}, Case{"u_neg", 4294967295u},
                        Case{"u_text", 0}, Case{"u_lead", 17}, Case{"crlf", 7}}) {
    u32 value = 1234;
    u32 size = 4;
    EXPECT_EQ(ReadINIFileValue_u32("N", c.key, &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    EXPECT_EQ(size, 4u) << c.key;
  }
}

TEST_F(IniTypedReaders, S32SaturatesLikeTheSystemConversion) {
  struct Case {
    const char* key;
    s32 value;
  };
  // The minimum is written as a subtraction because 2147483648 by itself does not fit an int.
  for (const Case& c : {Case{"s", -2147483647 - 1}, Case{"s_over", 2147483647}, Case{"s_under", -2147483647 - 1},
                        Case{"u_text", 0}}) {
    s32 value = 1234;
    u32 size = 8;
    EXPECT_EQ(ReadINIFileValue_s32("N", c.key, &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    // A size above the width is accepted and comes back as it was, not lowered to 4.
    EXPECT_EQ(size, 8u) << c.key;
  }
}

TEST_F(IniTypedReaders, SixtyFourBitNumbersWrap) {
  struct U64Case {
    const char* key;
    u64 value;
  };
  // Unlike u32, a number one above the maximum wraps to 0, and a minus sign is not taken, so "-5"
  // gives 0 as well.
  for (const U64Case& c : {U64Case{"u64", 18446744073709551615ull}, U64Case{"u64_over", 0}, U64Case{"u64_neg", 0}}) {
    u64 value = 1;
    u32 size = 8;
    EXPECT_EQ(ReadINIFileValue_u64("N", c.key, &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  s64 value = 0;
  u32 size = 8;
  EXPECT_EQ(ReadINIFileValue_s64("N", "s64", &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS);
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_EQ(ReadINIFileValue_s64("N", "s64_plus", &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS);
  // The signed reader takes a leading plus and stops at the "a".
  EXPECT_EQ(value, 12);
}

TEST_F(IniTypedReaders, DoublesByStrtod) {
  struct Case {
    const char* key;
    d64 value;
  };
  for (const Case& c : {Case{"d", 2.5}, Case{"d_exp", -1e300}, Case{"d_text", 0.0}}) {
    d64 value = 9;
    u32 size = 8;
    EXPECT_EQ(ReadINIFileValue_d64("N", c.key, &value, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

TEST_F(IniTypedReaders, BoolnTakesTheFirstWord) {
  struct Case {
    const char* key;
    s32 status;
    booln value;
  };
  // Case does not matter and what follows the first word is ignored, so "TRUE more words" is true.
  // Any other word, a number or a blank value gives 264; the 7 then stays and size becomes 0.
  for (const Case& c : {Case{"t1", 0, 1}, Case{"t2", 0, 1}, Case{"t3", 0, 1}, Case{"f", 0, 0}, Case{"yes", 264, 7},
                        Case{"blank", 264, 7}, Case{"empty", 264, 7}, Case{"crlf", 264, 7}}) {
    booln value = 7;
    u32 size = 2;
    EXPECT_EQ(ReadINIFileValue_booln("N", c.key, &value, &size, nullptr, 0, path(), TRUE), c.status) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    EXPECT_EQ(size, c.status == 0 ? 2u : 0u) << c.key;
  }
  booln value = 0;
  booln fallback = TRUE;
  u32 size = 2;
  // The value exists but is no boolean, and the default is stored all the same. The status stays
  // 264, so callers can tell a default from a value.
  EXPECT_EQ(ReadINIFileValue_booln("N", "yes", &value, &size, &fallback, 2, path(), TRUE), 264);
  EXPECT_EQ(value, TRUE);
  EXPECT_EQ(size, 2u);
}

TEST_F(IniTypedReaders, DefaultsAndSizes) {
  u32 value = 0;
  u32 fallback = 77;
  u32 size = 4;
  std::string missing = env_.path("none.ini");
  // A missing file brings in the default here, while the string reader leaves its buffer alone.
  EXPECT_EQ(ReadINIFileValue_u32("N", "u", &value, &size, &fallback, 4, missing.c_str(), TRUE), 260);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(size, 4u);
  // A default narrower than the type is not used.
  value = 5;
  size = 4;
  EXPECT_EQ(ReadINIFileValue_u32("N", "nokey", &value, &size, &fallback, 3, path(), TRUE), 263);
  EXPECT_EQ(value, 5u);
  // With neither a value nor a usable default, size 0 tells that nothing was stored.
  EXPECT_EQ(size, 0u);
  // A value text above 8192 bytes cannot be had.
  size = 4;
  EXPECT_EQ(ReadINIFileValue_u32("N", "long", &value, &size, &fallback, 4, path(), TRUE), 16);
  EXPECT_EQ(value, 77u);
  // Size below the width and NULL pointers.
  size = 3;
  EXPECT_EQ(ReadINIFileValue_u32("N", "u", &value, &size, nullptr, 0, path(), TRUE), 2);
  size = 7;
  // The cast is harmless as long as the size is checked before anything is stored: 8 bytes would
  // not fit the 4 of value.
  EXPECT_EQ(ReadINIFileValue_d64("N", "d", reinterpret_cast<d64*>(&value), &size, nullptr, 0, path(), TRUE), 2);
  size = 1;
  booln flag = 0;
  EXPECT_EQ(ReadINIFileValue_booln("N", "t1", &flag, &size, nullptr, 0, path(), TRUE), 2);
  size = 4;
  EXPECT_EQ(ReadINIFileValue_u32("N", "u", nullptr, &size, nullptr, 0, path(), TRUE), 2);
  EXPECT_EQ(ReadINIFileValue_u32("N", "u", &value, nullptr, nullptr, 0, path(), TRUE), 2);
  EXPECT_EQ(ReadINIFileValue_u32("N", "u", &value, &size, nullptr, 0, nullptr, TRUE), 2);
}

// bytes is the expected content, either the decoded list or the default "DD" where decoding fails.
struct BinaryCase {
  const char* key;
  u32 capacity;
  s32 status;
  std::string bytes;
};

TEST_F(IniTypedReaders, BinaryListsDecodeOrFail) {
  // Three bytes fit a capacity of 3, since no terminator is added. One byte less gives -1 and the
  // default, not a partial list. Each item needs two hex digits: "0x1" and "0x100" both fail.
  for (const BinaryCase& c : {BinaryCase{"hex", 8, 0, "\x01\xAB\xFF"}, BinaryCase{"hex", 3, 0, "\x01\xAB\xFF"},
                              BinaryCase{"hex", 2, -1, "DD"}, BinaryCase{"hex_short", 8, -1, "DD"},
                              BinaryCase{"hex_big", 8, -1, "DD"}, BinaryCase{"hex_none", 8, 264, "DD"},
                              BinaryCase{"empty", 8, -1, "DD"}, BinaryCase{"nokey", 8, 263, "DD"},
                              BinaryCase{"long", 8, -1, "DD"}}) {
    u8 buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    u32 size = c.capacity;
    const u8 fallback[] = {'D', 'D'};
    EXPECT_EQ(ReadINIFileValue_binary("N", c.key, buffer, &size, fallback, 2, path(), TRUE), c.status) << c.key;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.bytes.substr(0, c.capacity)) << c.key;
    // The byte right behind the capacity must keep its filler. The largest capacity is 8, so the
    // index stays inside the 16 bytes.
    EXPECT_EQ(buffer[c.capacity], 0xEE) << c.key;
  }
  u8 buffer[4];
  u32 size = 4;
  EXPECT_EQ(ReadINIFileValue_binary("N", "nokey", buffer, &size, nullptr, 0, path(), TRUE), 263);
  EXPECT_EQ(size, 0u);
  size = 0;
  EXPECT_EQ(ReadINIFileValue_binary("N", "hex", buffer, &size, nullptr, 0, path(), TRUE), 2);
}

TEST_F(IniTypedReaders, UstringsAreStoredAsTheirBytes) {
  ustring buffer[8] = {};
  u32 size = sizeof buffer;
  ASSERT_EQ(ReadINIFileValue_ustring("N", "wide", buffer, &size, nullptr, 0, path(), TRUE), KTR_SUCCESS);
  EXPECT_EQ(size, 6u);
  // The list holds the low byte first: 0x41, 0x00 is "A" on a little-endian machine. Three units
  // of 2 bytes make the size of 6.
  EXPECT_EQ(buffer[0], u'A');
  EXPECT_EQ(buffer[1], u'B');
  EXPECT_EQ(buffer[2], 0);
  const ustring fallback[] = {u'x', 0};
  size = sizeof buffer;
  EXPECT_EQ(ReadINIFileValue_ustring("N", "nokey", buffer, &size, fallback, 4, path(), TRUE), 263);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], u'x');
  // A default whose size is not its length times 2 plus 2 is refused.
  for (u32 wrong : {2u, 3u, 6u, 0u}) {
    size = sizeof buffer;
    // The default has one character, so the size must be 1 * 2 + 2 = 4. The key exists and would
    // need no default, which shows that the check does not depend on the value being missing.
    EXPECT_EQ(ReadINIFileValue_ustring("N", "wide", buffer, &size, fallback, wrong, path(), TRUE), 2) << wrong;
  }
}

}  // namespace

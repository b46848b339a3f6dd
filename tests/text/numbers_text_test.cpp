// Numbers to text and text to numbers without status.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::ustr;
using ktr::testkit::units_of;

// Copies up to the first zero unit, which is left out; units must be non-null and zero-terminated.
std::u16string as_u16(const u16* units) {
  std::u16string out;
  for (; *units; ++units) out += static_cast<char16_t>(*units);
  return out;
}

TEST(NumbersText, SixtyFourBitDecimals) {
  struct Case {
    s64 value;
    const char* expected;
  };
  const Case cases[] = {{0, "0"},
                        {-1, "-1"},
                        {42, "42"},
                        {LLONG_MAX, "9223372036854775807"},
                        {LLONG_MIN, "-9223372036854775808"}};
  for (const Case& c : cases) {
    // 21 bytes is the exact need of the longest result: LLONG_MIN prints as 20 characters, plus
    // the NUL.
    char buffer[21];
    // The fill keeps a missing NUL from being hidden by a zero that happened to be in the buffer.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(Signed64ToASCII(buffer, c.value), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
  char buffer[21];
  EXPECT_EQ(UnSigned64ToASCII(buffer, ULLONG_MAX), buffer);
  EXPECT_STREQ(buffer, "18446744073709551615");
  EXPECT_EQ(std::strlen(Signed64ToASCII(buffer, LLONG_MIN)), 20u);
  EXPECT_STREQ(UnSigned64ToASCII(buffer, 0), "0");
  EXPECT_EQ(Signed64ToASCII(nullptr, 1), nullptr);
  EXPECT_EQ(UnSigned64ToASCII(nullptr, 1), nullptr);
}

TEST(NumbersText, DoubleInThreeDecimals) {
  char buffer[32];
  EXPECT_EQ(DoubleToASCII(buffer, sizeof buffer, 1.23456), 5);
  EXPECT_STREQ(buffer, "1.235");
  // The value rounds to zero in three decimals but keeps its sign, which makes six characters.
  EXPECT_EQ(DoubleToASCII(buffer, sizeof buffer, -0.0004), 6);
  EXPECT_STREQ(buffer, "-0.000");
  // Size 4 leaves room for three characters and the NUL, so "2.500" is cut to "2.5" and the result
  // is 3, not the 5 of the full text.
  EXPECT_EQ(DoubleToASCII(buffer, 4, 2.5), 3);  // the stored count
  EXPECT_STREQ(buffer, "2.5");
}

TEST(NumbersText, Ucs2FormsOfThirtyTwoBitValues) {
  struct Case {
    bool isSigned;
    // Held as raw 32 bits so that one table serves both functions; signed cases are cast back at
    // the call.
    u32 value;
    s32 radix;
    std::u16string expected;
  };
  const Case cases[] = {
      {false, 0xFFFFFFFF, 10, u"-1"},  // radix 10 is signed decimal in both
      {false, 0xFFFFFFFF, 16, u"ffffffff"},
      {true, 255, 16, u"ff"},
      {true, 255, 8, u"377"},
      {true, 255, 2, u"11111111"},
      {true, 255, 7, u"255"},  // any other radix: decimal
      {true, static_cast<u32>(-5), 2, u"11111111111111111111111111111011"},
      {true, 0, 2, u""},  // binary 0 has no digits
      {true, static_cast<u32>(INT_MIN), 10, u"-2147483648"},
  };
  for (const Case& c : cases) {
    u16 buffer[40];
    // Goes in as the buffer's size in bytes and comes back as the bytes the text takes, so it has
    // to be set again before each call.
    u32 size = sizeof buffer;
    // In radix 2 a negative value prints as its bit pattern: -5 is 0xFFFFFFFB, which gives 32
    // digits and no minus sign.
    s32 status = c.isSigned ? UCS2Signed32ToStr(static_cast<s32>(c.value), c.radix, buffer, &size)
                            : UCS2UnSigned32ToStr(c.value, c.radix, buffer, &size);
    ASSERT_EQ(status, 0) << c.value << " radix " << c.radix;
    EXPECT_EQ(as_u16(buffer), c.expected);
    // Two bytes per unit plus a two-byte terminator: "377" gives 2 * 3 + 2 = 8, and the empty text
    // of binary 0 gives 2.
    EXPECT_EQ(size, 2 * c.expected.size() + 2);
  }
}

TEST(NumbersText, Ucs2FormsReportSizesAndFailures) {
  u32 size = 0;
  EXPECT_EQ(UCS2Signed32ToStr(1234, 10, nullptr, &size), 0);  // a size query
  // Four digits and the terminator make five units, or 10 bytes.
  EXPECT_EQ(size, 10u);
  u16 small[2];
  size = sizeof small;
  EXPECT_EQ(UCS2Signed32ToStr(1234, 10, small, &size), -1);  // too small
  // A refused call leaves the size as it was, so the needed size has to come from a query with a
  // null buffer.
  EXPECT_EQ(size, sizeof small);
  EXPECT_EQ(UCS2Signed32ToStr(1, 10, small, nullptr), -1);
  EXPECT_EQ(UCS2DoubleToStr(1.0, 2, small, nullptr), -1);
}

TEST(NumbersText, Ucs2Double) {
  // 140 units hold more than the 129 that a text of 128 characters needs, so the refusal at
  // precision 126 below cannot come from this buffer being short.
  u16 buffer[140];
  u32 size = sizeof buffer;
  EXPECT_EQ(UCS2DoubleToStr(2.0005, 3, buffer, &size), 0);
  EXPECT_EQ(as_u16(buffer), u"2.001");
  EXPECT_EQ(size, 12u);
  size = sizeof buffer;
  EXPECT_EQ(UCS2DoubleToStr(-1.5, 0, buffer, &size), 0);
  EXPECT_EQ(as_u16(buffer), u"-2");
  size = sizeof buffer;
  EXPECT_EQ(UCS2DoubleToStr(0.25, -1, buffer, &size), 0);  // no precision: six decimals
  EXPECT_EQ(as_u16(buffer), u"0.250000");
  // 127 characters fit the formatter's buffer, 128 do not: refused, not cut.
  size = sizeof buffer;
  // "1." and 125 decimals make 127 characters; one more decimal goes over the limit.
  EXPECT_EQ(UCS2DoubleToStr(1.0, 125, buffer, &size), 0);
  EXPECT_EQ(as_u16(buffer).size(), 127u);
  size = sizeof buffer;
  EXPECT_EQ(UCS2DoubleToStr(1.0, 126, buffer, &size), -1);
  // 1e300 has 301 digits before the point, so with ".000" it comes to 305 characters, far over the
  // limit.
  EXPECT_EQ(UCS2DoubleToStr(1e300, 3, buffer, &size), -1);
}

TEST(NumbersText, SixtyFourBitParsers) {
  struct Case {
    const char* text;
    u64 unsignedValue;
    s64 signedValue;
  };
  const Case cases[] = {
      {" +12abc", 12, 12},
      {"\t\n 7", 7, 7},
      {"-5", 0, -5},
      {"+", 0, 0},
      {"", 0, 0},
      {"abc", 0, 0},
      {"18446744073709551615", ULLONG_MAX, -1},
      {"18446744073709551616", 0, 0},  // wraps modulo 2^64
      {"9223372036854775808", 9223372036854775808ull, LLONG_MIN},
      {"-9223372036854775808", 0, LLONG_MIN},
      {"++1", 0, 0},
      {"- 1", 0, 0},
  };
  for (const Case& c : cases) {
    // The unsigned parser takes a plus sign but no minus: "-5" stops at the sign and gives 0
    // instead of a wrapped value.
    EXPECT_EQ(ASCIIToUnSigned64(c.text), c.unsignedValue) << c.text;
    // Too large a number wraps here and is not clamped: 2^63 turns into LLONG_MIN and 2^64 - 1
    // into -1. Contrast the 32-bit UCS-2 parser below, which stops at INT_MAX.
    EXPECT_EQ(ASCIIToSigned64(c.text), c.signedValue) << c.text;
  }
  EXPECT_EQ(ASCIIToUnSigned64(nullptr), 0u);
  EXPECT_EQ(ASCIIToSigned64(nullptr), 0);
  EXPECT_EQ(ASCIIToDouble(nullptr), 0.0);
  // The leading blank is skipped, the exponent is read, and the 'x' ends the number: 2.5 * 10 =
  // 25.
  EXPECT_EQ(ASCIIToDouble(" 2.5e1x"), 25.0);
}

TEST(NumbersText, Ucs2Parsers) {
  EXPECT_EQ(UCS2ToSigned32(ustr(u"-42").data()), -42);
  EXPECT_EQ(UCS2ToSigned32(ustr(u"\u00e942").data()), 0);  // a unit above 0x7F
  EXPECT_EQ(UCS2ToSigned32(ustr(u"42\u00e9").data()), 0);  // anywhere in the string
  EXPECT_EQ(UCS2ToSigned32(units_of({'4', 0xDC00}).data()), 0);  // a lone surrogate
  EXPECT_EQ(UCS2ToSigned32(nullptr), 0);
  EXPECT_EQ(UCS2ToSigned32(ustr(u"99999999999").data()), INT_MAX);  // strtol's clamp
  EXPECT_EQ(UCS2ToUnSigned32(ustr(u" 4294967295").data()), 4294967295u);
  EXPECT_EQ(UCS2ToUnSigned32(nullptr), 0u);
  EXPECT_EQ(UCS2ToSigned64(ustr(u"-9223372036854775808").data()), LLONG_MIN);
  EXPECT_EQ(UCS2ToUnSigned64(ustr(u"18446744073709551615").data()), ULLONG_MAX);
  // As with the narrow parser, a minus sign yields 0 and not ULLONG_MAX.
  EXPECT_EQ(UCS2ToUnSigned64(ustr(u"-1").data()), 0u);
  EXPECT_EQ(UCS2ToDouble(ustr(u"2.5").data()), 2.5);
  EXPECT_EQ(UCS2ToDouble(ustr(u"").data()), 0.0);
  EXPECT_EQ(UCS2ToDouble(nullptr), 0.0);
  EXPECT_EQ(UCS2ToSigned64(nullptr), 0);
  EXPECT_EQ(UCS2ToUnSigned64(nullptr), 0u);
}

TEST(NumbersText, Ucs2ParsersOutOfMemoryGiveZero) {
  auto text = ustr(u"123");
  // Starts at -1 so that the 0 checked after a failed allocation has to come from the parser.
  s32 value = -1;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] { value = UCS2ToSigned32(text.data()); }, [&](u32) { EXPECT_EQ(value, 0); });
  EXPECT_EQ(allocations, 1u);
  // The same text gives 123 once memory is available. With no status argument, a caller cannot
  // tell a 0 from failed memory from a parsed "0".
  EXPECT_EQ(UCS2ToSigned32(text.data()), 123);
}

}  // namespace

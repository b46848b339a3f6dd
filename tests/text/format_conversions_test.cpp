// Conversions whose output is this engine's own, where it differs from the C
// library or goes beyond it; the common ground is in the differential test.
#include <ktrbas/text/format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testkit/format_calls.h"

namespace {

using ktr::testkit::engine_text;

TEST(FormatConversions, InfinityAndNaNHaveTheirOwnSpelling) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {"%f", inf, "Inf"},         {"%f", -inf, "-Inf"},       {"%+e", inf, "+Inf"},
      {"% G", inf, " Inf"},       {"%06f", -inf, "  -Inf"},   {"%-6g|", inf, "Inf   |"},
      {"%f", nan, "NaN"},         {"%E", -nan, "NaN"},        {"%+08.3g", nan, "     NaN"},
      {"%.0e", nan, "NaN"},       {"%#f", inf, "Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_text(c.format, c.value), c.expected) << c.format;
}

TEST(FormatConversions, TheDecimalRoundingOfTheThreeDecimalForm) {
  EXPECT_EQ(engine_text("%.3f", 2.0005), "2.001");  // 2.0005 is stored a little above
  EXPECT_EQ(engine_text("%.3f", -0.0004), "-0.000");
  EXPECT_EQ(engine_text("%.3f", 0.0625), "0.062");  // an exact tie goes to the even digit
  EXPECT_EQ(engine_text("%.0f", 2.5), "2");
  EXPECT_EQ(engine_text("%.2e", 5e-324), "4.94e-324");  // the smallest subnormal
}

TEST(FormatConversions, AlternateGeneralKeepsItsZerosAcrossACarry) {
  // "#" keeps trailing zeros also when rounding moves to a new power of ten.
  EXPECT_EQ(engine_text("%#.3g", 999.5), "1.00e+03");
  EXPECT_EQ(engine_text("%#.3g", 99.95), "100.");
  EXPECT_EQ(engine_text("%#g", 0.0), "0.00000");
  EXPECT_EQ(engine_text("%#.0e", 2.5), "2.e+00");
}

TEST(FormatConversions, PointerIsAlwaysHexWithPrefix) {
  void* pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234abcdu));
  EXPECT_EQ(engine_text("%p", pointer), "0x1234abcd");
  EXPECT_EQ(engine_text("%p", static_cast<void*>(nullptr)), "0x0");
  EXPECT_EQ(engine_text("[%12p]", pointer), "[  0x1234abcd]");
  EXPECT_EQ(engine_text("[%-12p]", pointer), "[0x1234abcd  ]");
  EXPECT_EQ(engine_text("[%012p]", pointer), "[0x001234abcd]");
}

TEST(FormatConversions, LengthModifiers) {
  // "ll" reads one long, like "l": the next argument is still in place.
  EXPECT_EQ(engine_text("%lld|%d", 5L, 7), "5|7");
  EXPECT_EQ(engine_text("%llu|%lx", 4294967295UL, 255UL), "4294967295|ff");
  // "L" is accepted and the argument is a double.
  EXPECT_EQ(engine_text("%Lf|%d", 1.5, 9), "1.500000|9");
  EXPECT_EQ(engine_text("%hd", 65535), "-1");
  EXPECT_EQ(engine_text("%hu", 65537), "1");
  EXPECT_EQ(engine_text("%hhd", 257), "257");  // repeated "h" is still short
  EXPECT_EQ(engine_text("%hx", 0x12345678), "5678");
  // D, O and U are the long forms of d, o and u.
  EXPECT_EQ(engine_text("%D|%O|%U", -5L, 8UL, 4294967295UL), "-5|10|4294967295");
  EXPECT_EQ(engine_text("%+5D", 42L), "  +42");
}

TEST(FormatConversions, NoSixtyFourBitConversions) {
  // j, z, t and q are not length modifiers: each prints itself.
  EXPECT_EQ(engine_text("%zu", 5), "zu");
  EXPECT_EQ(engine_text("%jd|%d", 3), "jd|3");
  EXPECT_EQ(engine_text("%q"), "q");
  EXPECT_EQ(engine_text("%td"), "td");
}

TEST(FormatConversions, ZeroPrecisionWithZeroPrintsNoDigits) {
  EXPECT_EQ(engine_text("[%.0d]", 0), "[]");
  EXPECT_EQ(engine_text("[%5.0u]", 0u), "[     ]");
  EXPECT_EQ(engine_text("[%#.0o]", 0u), "[]");  // also with "#"
  EXPECT_EQ(engine_text("[%#.0x]", 0u), "[]");
  EXPECT_EQ(engine_text("[%#o]", 0u), "[0]");
  EXPECT_EQ(engine_text("[%#o|%#.3o|%#x|%#X]", 8u, 8u, 255u, 255u), "[010|010|0xff|0XFF]");
}

TEST(FormatConversions, UnknownCharactersAreOneCharacterFields) {
  EXPECT_EQ(engine_text("%5%%"), "    %");
  EXPECT_EQ(engine_text("[%-5%]"), "[%    ]");
  EXPECT_EQ(engine_text("[%05%]"), "[    %]");  // padding of text is blanks
  EXPECT_EQ(engine_text("%%"), "%");
  EXPECT_EQ(engine_text("[%3k]"), "[  k]");
  // Positional arguments are not offered: "$" is a character like any other.
  EXPECT_EQ(engine_text("%1$d"), "$d");
}

TEST(FormatConversions, AFormatEndingInsideASpecificationEndsTheOutput) {
  EXPECT_EQ(engine_text("abc%"), "abc");
  EXPECT_EQ(engine_text("abc%-5"), "abc");
  EXPECT_EQ(engine_text("abc%5.3l"), "abc");
  EXPECT_EQ(engine_text("%"), "");
}

TEST(FormatConversions, NullStringsAndPrecision) {
  const char* none = nullptr;
  EXPECT_EQ(engine_text("%s", none), "(null)");
  EXPECT_EQ(engine_text("[%8s]", none), "[  (null)]");
  EXPECT_EQ(engine_text("[%.3s]", none), "[(nu]");
  EXPECT_EQ(engine_text("[%.2s]", "abc"), "[ab]");
  const char unterminated[3] = {'x', 'y', 'z'};  // a precision never reads past itself
  EXPECT_EQ(engine_text("[%.3s]", unterminated), "[xyz]");
}

TEST(FormatConversions, StarArguments) {
  EXPECT_EQ(engine_text("[%*d]", -4, 7), "[7   ]");
  EXPECT_EQ(engine_text("[%.*d]", -1, 5), "[5]");
  EXPECT_EQ(engine_text("[%0*.*d]", 5, -1, 42), "[00042]");  // no precision: "0" applies
  EXPECT_EQ(engine_text("[%0*.*d]", 5, 3, 42), "[  042]");   // a precision cancels "0"
  EXPECT_EQ(engine_text("[%-+*.*f]", 9, 2, 3.14159), "[+3.14    ]");
}

}  // namespace

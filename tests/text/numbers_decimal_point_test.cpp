// The double parsers and the UCS-2 double form read and write "." as the
// decimal point in the C locale and in a decimal-comma locale alike.
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "testkit/child_process.h"
#include "testkit/decimal_comma_locale.h"

namespace {

struct Parse {
  const char* text;
  d64 value;
};

const Parse kParses[] = {
    {"2.5", 2.5}, {"-1.25e3", -1250.0}, {"  3.75xyz", 3.75}, {"2,5", 2.0}, {"0.125", 0.125},
};

struct Format {
  d64 value;
  s32 decimals;
  const char* text;
};

const Format kFormats[] = {
    {2.5, 3, "2.500"}, {-1234.5, 1, "-1234.5"}, {0.75, -1, "0.750000"}, {3.0, 0, "3"},
};

std::u16string u16(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// 0 when every case holds, else the number of the first that does not.
int decimal_cases() {
  int number = 1;
  for (const Parse& c : kParses) {
    if (ASCIIToDouble(c.text) != c.value) return number;
    std::u16string wide = u16(c.text);
    if (UCS2ToDouble(reinterpret_cast<const ustring*>(wide.c_str())) != c.value) return 100 + number;
    ++number;
  }
  number = 1;
  for (const Format& c : kFormats) {
    ustring buffer[32];
    u32 size = sizeof buffer;
    if (UCS2DoubleToStr(c.value, c.decimals, buffer, &size) != 0) return 200 + number;
    if (std::u16string(reinterpret_cast<const char16_t*>(buffer)) != u16(c.text)) return 200 + number;
    ++number;
  }
  return 0;
}

TEST(NumbersDecimalPoint, CLocale) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(decimal_cases(), 0);
}

TEST(NumbersDecimalPoint, DecimalCommaLocale) {
  int result = ktr::testkit::run_in_child([] {
    if (!ktr::testkit::use_decimal_comma_locale()) return ktr::testkit::kNoDecimalCommaLocale;
    int failed = decimal_cases();
    // The caller's locale is in force again after each call.
    if (failed == 0 && std::strtod("2.5", nullptr) != 2.0) return 99;
    return failed;
  });
  ASSERT_NE(result, ktr::testkit::kNoDecimalCommaLocale) << "de_DE.UTF-8 missing (package locales-all)";
  EXPECT_EQ(result, 0) << "first failing case (parses 1-, UCS-2 parses 101-, UCS-2 forms 201-)";
}

}  // namespace

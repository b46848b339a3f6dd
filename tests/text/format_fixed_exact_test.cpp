// The integer fast path of "f" must give exactly the general conversion's
// digits wherever it answers.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "text/format_fixed_exact.h"

namespace {

using ktr::fmt::exact_fixed_digits;
using ktr::fmt::kExactFixedRoom;

std::string general(double value, u32 precision) {
  char text[512];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                              static_cast<int>(precision));
  return std::string(text, result.ptr);
}

TEST(FormatFixedExact, AgreesWithTheGeneralConversionWhereItAnswers) {
  std::mt19937_64 rng(5);
  u64 answered = 0;
  u64 tried = 0;
  for (int i = 0; i < 300000; ++i) {
    // Magnitudes around 2^-70 to 2^70, and values with few significant bits.
    double value = std::ldexp(static_cast<double>(rng() >> (11 + rng() % 53)),
                              static_cast<int>(rng() % 141) - 70);
    for (u32 precision = 0; precision <= 20; precision += 1 + static_cast<u32>(rng() % 3)) {
      char text[kExactFixedRoom + 8];
      u32 n = exact_fixed_digits(value, precision, text);
      ++tried;
      if (n == 0) continue;
      ++answered;
      ASSERT_LE(n, kExactFixedRoom);
      ASSERT_EQ(std::string(text, n), general(value, precision)) << value << " " << precision;
    }
  }
  // The path must actually serve most of these values.
  EXPECT_GT(answered, tried / 3);
}

TEST(FormatFixedExact, TiesAndEdges) {
  struct Case {
    double value;
    u32 precision;
    const char* expected;  // nullptr: left to the general conversion
  };
  const Case cases[] = {
      {2.0005, 3, "2.001"},      {0.0625, 3, "0.062"},  {0.1875, 3, "0.188"},
      {2.5, 0, "2"},             {3.5, 0, "4"},         {0.0, 3, "0.000"},
      {0.0, 0, "0"},             {1e15, 2, "1000000000000000.00"},
      {18446744073709549568.0, 0, "18446744073709549568"},
      {1e20, 0, nullptr},        // beyond 64 bits
      {5e-324, 3, nullptr},      // subnormal
      {0.1, 19, nullptr},        // the product overflows
      {1.0, 20, nullptr},        // beyond the table of powers
      {0.5, 19, "0.5000000000000000000"},
  };
  for (const Case& c : cases) {
    char text[kExactFixedRoom + 8];
    u32 n = exact_fixed_digits(c.value, c.precision, text);
    if (!c.expected) {
      EXPECT_EQ(n, 0u) << c.value;
      continue;
    }
    EXPECT_EQ(std::string(text, n), c.expected) << c.value;
  }
}

}  // namespace

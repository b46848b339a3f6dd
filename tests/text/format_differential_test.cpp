// Random differential test of the formatting engine against the C library's
// snprintf, for the conversions both define the same way (C locale). Every
// case must agree byte for byte: the text, where it is cut, the result (the
// stored count) and the truncation flag.
//
// KTRBAS_FORMAT_DIFF_CASES sets the number of random cases (a long run);
// KTRBAS_FORMAT_DIFF_SEED the seed.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "testkit/format_calls.h"

namespace {

using ktr::testkit::engine_format;
using ktr::testkit::libc_format;

#if defined(__SANITIZE_ADDRESS__)
constexpr u64 kDefaultCases = 60000;
#else
constexpr u64 kDefaultCases = 400000;
#endif

u64 env_number(const char* name, u64 fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtoull(text, nullptr, 10);
}

std::string printable(const char* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// One formatting case: a format with one conversion, its "*" arguments and
// the value, run through both formatters into buffers of the same size.
class Differential {
 public:
  explicit Differential(u64 seed) : rng_(seed) {}

  u64 failures() const { return failures_; }
  u64 cases() const { return cases_; }

  void run_one() {
    switch (pick(10)) {
      case 0:
      case 1:
        integer_case();
        break;
      case 2:
        char_or_string_case();
        break;
      default:
        double_case();
        break;
    }
  }

  // A few conversions and literal text in one format.
  void run_mixed() {
    int i = static_cast<int>(rng_());
    double d = random_double();
    const char* s = kStrings[pick(kStringCount)];
    unsigned u = static_cast<unsigned>(rng_());
    check_call("ab%d|%-8s|%.3f|%08X|%+.12g%%%e", i, s, d, u, d, d);
  }

 private:
  static constexpr const char* kStrings[] = {"",      "a",        "hello",     "ab\tc",
                                             "\xC3\xA9t\xC3\xA9", "0123456789abcdefghij",
                                             " lead", "(null)"};
  static constexpr u32 kStringCount = sizeof kStrings / sizeof kStrings[0];

  u32 pick(u32 n) { return static_cast<u32>(rng_() % n); }
  bool chance(u32 percent) { return pick(100) < percent; }

  // Flags from allowed, each present with some chance, in random order.
  std::string flags(const char* allowed) {
    std::string out;
    for (const char* f = allowed; *f; ++f)
      if (chance(25)) out += *f;
    for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[pick(static_cast<u32>(i))]);
    if (!out.empty() && chance(10)) out += out[0];  // a repeated flag
    return out;
  }

  // Width and precision parts, with "*" sometimes; the star values go to
  // width_ and precision_.
  std::string width_part() {
    star_width_ = false;
    switch (pick(4)) {
      case 0:
        return "";
      case 1:
        star_width_ = true;
        width_ = static_cast<int>(pick(61)) - 30;  // negative: left-justified
        return "*";
      default:
        return std::to_string(1 + pick(30));
    }
  }

  std::string precision_part(u32 maxPrecision) {
    star_precision_ = false;
    switch (pick(4)) {
      case 0:
        return "";
      case 1:
        star_precision_ = true;
        precision_ = static_cast<int>(pick(maxPrecision + 4)) - 3;  // negative: none
        return ".*";
      case 2:
        return ".";  // "." alone is precision 0
      default:
        return "." + std::to_string(pick(maxPrecision + 1));
    }
  }

  std::string width_precision(u32 maxPrecision) {
    std::string width = width_part();
    return width + precision_part(maxPrecision);
  }

  void integer_case() {
    static constexpr char kConversions[] = "diouxX";
    char conversion = kConversions[pick(6)];
    bool isSigned = conversion == 'd' || conversion == 'i';
    std::string format = "<%" + flags(isSigned ? "-+ 0" : (conversion == 'u' ? "-0" : "-0#")) +
                         width_precision(20);
    static constexpr const char* kLengths[] = {"", "", "", "h", "l"};
    format += kLengths[pick(5)];
    format += conversion;
    format += '>';
    u32 value = random_integer();
    // "#o" with precision 0 prints no digit for 0 here, "0" in the C library.
    bool shortValue = format.find('h') != std::string::npos;
    if (conversion == 'o' && format.find('#') != std::string::npos &&
        (shortValue ? value % 0x10000 : value) == 0)
      value = 8;
    check_spec(format.c_str(), value);
  }

  u32 random_integer() {
    switch (pick(5)) {
      case 0:
        return 0;
      case 1: {
        static constexpr u32 kEdges[] = {1, 7, 8, 9, 10, 15, 16, 99, 100, 0x7FFF, 0x8000, 0xFFFF,
                                         0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
        return kEdges[pick(sizeof kEdges / sizeof kEdges[0])];
      }
      case 2:
        return static_cast<u32>(rng_()) >> pick(32);
      default:
        return static_cast<u32>(rng_());
    }
  }

  void char_or_string_case() {
    std::string format = "[%" + flags("-");
    if (chance(30)) {
      format += width_part() + "c]";
      star_precision_ = false;
      check_spec(format.c_str(), static_cast<int>(pick(256)));
    } else {
      format += width_precision(24) + "s]";
      check_spec(format.c_str(), kStrings[pick(kStringCount)]);
    }
  }

  void double_case() {
    static constexpr char kConversions[] = "eEfgG";
    char conversion = kConversions[pick(5)];
    double value = random_double();
    std::string flagText = flags("-+ #0");
    std::string width = width_part();
    std::string precision = precision_part(17);
    // Ties: a value whose exact decimal form ends in a 5 just behind the
    // last digit printed.
    if (chance(15)) {
      int digits = 0;
      value = halfway_value(&digits);
      if (conversion != 'f') digits = significant_digits(value, digits) - 1;
      int tiePrecision = conversion == 'g' || conversion == 'G' ? digits : digits - 1;
      if (tiePrecision >= 0 && tiePrecision <= 17) {
        width = std::to_string(pick(20));
        precision = "." + std::to_string(tiePrecision);
        star_width_ = star_precision_ = false;
      }
    }
    bool general = conversion == 'g' || conversion == 'G';
    if (general && flagText.find('#') != std::string::npos) {
      alternate_general_case(flagText, width, precision, conversion, value);
      return;
    }
    std::string format = "%" + flagText + width + precision;
    if (chance(5)) format += 'l';  // "l" before a floating conversion is ignored by both
    format += conversion;
    check_spec(format.c_str(), value);
  }

  // "#g" keeps its trailing zeros, but the C library drops them when the
  // value rounds up to a new power of ten ("%#.3g" of 999.5 gives "1.e+03",
  // not "1.00e+03"). The reference for these is built from the C library's
  // "e" and "f" conversions by the rule that defines "g".
  void alternate_general_case(std::string flagText, std::string width, std::string precision,
                              char conversion, double value) {
    if (star_width_) {
      if (width_ < 0) flagText += '-';
      width = std::to_string(width_ < 0 ? -static_cast<long>(width_) : width_);
    }
    int p = 6;
    if (star_precision_) {
      p = precision_ < 0 ? 6 : precision_;
    } else if (!precision.empty()) {
      p = std::atoi(precision.c_str() + 1);
    }
    star_width_ = star_precision_ = false;
    int significant = p == 0 ? 1 : p;
    char scientific[64];
    libc_format(scientific, sizeof scientific, "%.*e", significant - 1, std::fabs(value));
    int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    std::string reference = "%" + flagText + width + ".";
    if (exponent >= -4 && exponent < significant) {
      reference += std::to_string(significant - 1 - exponent) + "f";
    } else {
      reference += std::to_string(significant - 1) + (conversion == 'G' ? "E" : "e");
    }
    std::string format = "%" + flagText + width + "." + std::to_string(p) + conversion;
    check_call_with(format.c_str(), reference.c_str(), value);
  }

  // (2m + 1) / 2^k: exactly k digits after the point, the last one a 5.
  double halfway_value(int* fractionDigits) {
    int k = 1 + static_cast<int>(pick(24));
    u64 m = rng_() >> (12 + pick(40));
    *fractionDigits = k;
    double value = std::ldexp(static_cast<double>(2 * m + 1), -k);
    return chance(50) ? -value : value;
  }

  // Significant digits of a value with fractionDigits exact decimals.
  static int significant_digits(double value, int fractionDigits) {
    double integer = std::floor(std::fabs(value));
    int digits = fractionDigits;
    if (integer >= 1) {
      digits += static_cast<int>(std::to_string(static_cast<u64>(integer)).size());
    } else {
      // Leading zeros after the point are not significant.
      double f = std::fabs(value);
      while (f < 0.1 && f > 0) {
        f *= 10;
        --digits;
      }
    }
    return digits;
  }

  double random_double() {
    double value;
    switch (pick(8)) {
      case 0:  // any finite bit pattern: the whole exponent range
        do {
          value = std::bit_cast<double>(static_cast<u64>(rng_()));
        } while (!std::isfinite(value));
        return value;
      case 1:  // subnormals
        value = std::bit_cast<double>(static_cast<u64>(rng_()) & 0x800FFFFFFFFFFFFFull);
        return value;
      case 2: {  // next to a power of ten: carries and exponent changes
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", static_cast<int>(pick(629)) - 320);
        value = std::strtod(text, nullptr);
        for (u32 steps = pick(4); steps; --steps)
          value = std::nextafter(value, chance(50) ? 0.0 : INFINITY);
        return chance(50) ? -value : value;
      }
      case 3: {  // nines that round up
        char text[40];
        std::snprintf(text, sizeof text, "%.*s5e%d", 1 + static_cast<int>(pick(17)),
                      "9.9999999999999999999", static_cast<int>(pick(41)) - 20);
        return std::strtod(text, nullptr);
      }
      case 4: {  // short decimal texts
        char text[40];
        std::snprintf(text, sizeof text, "%" PRIu64 "e%d", static_cast<u64>(rng_() >> pick(60)),
                      static_cast<int>(pick(61)) - 40);
        return std::strtod(text, nullptr);
      }
      case 5: {  // everyday magnitudes
        std::uniform_real_distribution<double> everyday(-1e6, 1e6);
        return everyday(rng_) / std::pow(10.0, static_cast<int>(pick(8)));
      }
      case 6: {
        static constexpr double kEdges[] = {0.0, -0.0, 1.0, 0.5, 1.5, 2.5, 0.125, 2.0005, -0.0004,
                                            1e-5, 123456789.0, 4.9406564584124654e-324,
                                            2.2250738585072014e-308, 1.7976931348623157e308,
                                            9007199254740993.0, 0.1, 0.3};
        value = kEdges[pick(sizeof kEdges / sizeof kEdges[0])];
        return chance(50) ? -value : value;
      }
      default: {
        int k = 0;
        return halfway_value(&k);
      }
    }
  }

  u32 buffer_size() {
    if (chance(70)) return kBufferSize;
    return pick(chance(50) ? 8 : 48);
  }

  template <typename T>
  void check_spec(const char* format, T value) {
    if (star_width_ && star_precision_) {
      check_call(format, width_, precision_, value);
    } else if (star_width_) {
      check_call(format, width_, value);
    } else if (star_precision_) {
      check_call(format, precision_, value);
    } else {
      check_call(format, value);
    }
  }

  template <typename... Args>
  void check_call(const char* format, Args... args) {
    check_call_with(format, format, args...);
  }

  template <typename... Args>
  void check_call_with(const char* format, const char* libcFormat, Args... args) {
    ++cases_;
    u32 size = buffer_size();
    char expected[kBufferSize + 1];
    char actual[kBufferSize + 1];
    std::memset(expected, 0x5A, sizeof expected);
    std::memset(actual, 0x5A, sizeof actual);
    int full = libc_format(expected, size, libcFormat, args...);
    booln truncated = 2;
    s32 result = engine_format(actual, size, &truncated, format, args...);
    ASSERT_GE(full, 0) << format;
    if (static_cast<u32>(full) >= kBufferSize) return;  // beyond what the case buffers compare
    u32 stored = size == 0 ? 0 : std::min<u32>(static_cast<u32>(full), size - 1);
    bool wantTruncated = static_cast<u32>(full) > stored;
    bool same = result == static_cast<s32>(stored) && truncated == (wantTruncated ? TRUE : FALSE) &&
                std::memcmp(expected, actual, sizeof expected) == 0;
    if (!same && ++failures_ <= 20) {
      ADD_FAILURE() << "format \"" << printable(format, std::strlen(format)) << "\" size " << size
                    << "\n  libc:   \"" << printable(expected, stored) << "\" (" << full << ")"
                    << "\n  engine: \""
                    << printable(actual, static_cast<size_t>(std::max(result, 0))) << "\" ("
                    << result << ", truncated " << truncated << ")" << describe(args...);
    }
  }

  template <typename... Args>
  static std::string describe(Args... args) {
    std::string out = "\n  arguments:";
    ((out += " " + describe_one(args)), ...);
    return out;
  }
  static std::string describe_one(int v) { return std::to_string(v); }
  static std::string describe_one(u32 v) { return std::to_string(v) + "u"; }
  static std::string describe_one(const char* v) { return "\"" + printable(v, std::strlen(v)) + "\""; }
  static std::string describe_one(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (%.17g)", v, v);
    return text;
  }

  static constexpr u32 kBufferSize = 512;
  std::mt19937_64 rng_;
  int width_ = 0;
  int precision_ = 0;
  bool star_width_ = false;
  bool star_precision_ = false;
  u64 failures_ = 0;
  u64 cases_ = 0;
};

TEST(FormatDifferential, AgreesWithTheCLibraryByteForByte) {
  u64 count = env_number("KTRBAS_FORMAT_DIFF_CASES", kDefaultCases);
  u64 seed = env_number("KTRBAS_FORMAT_DIFF_SEED", 20261222);
  Differential diff(seed);
  for (u64 i = 0; i < count; ++i) {
    diff.run_one();
    if (i % 16 == 0) diff.run_mixed();
  }
  EXPECT_EQ(diff.failures(), 0u);
  std::printf("differential cases run: %" PRIu64 " (seed %" PRIu64 ")\n", diff.cases(), seed);
}

// Every double at every precision 0 to 17 in each floating conversion, for a
// fixed set of hard values: ties, carries into a new digit, the extremes.
TEST(FormatDifferential, HardDoublesAtEveryPrecision) {
  static constexpr double kValues[] = {
      0.5, 1.5, 2.5, 0.25, 0.125, 0.375, 1e-5, 9.5, 99.5, 999.5, 0.05, 0.15, 0.35, 2.0005, 1e15,
      1e16, 1e17, 1e22, 1e23, 5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
      1.7976931348623157e308, 9.999999999999999e22, 0.000123456789, 123456.789, 9.9999999e-5,
      9.99999999999999999, 4503599627370495.5, 8.5, 0.0625, 1.0 / 3.0, 2.0 / 3.0, 6.02214076e23,
      1.602176634e-19, 3.0e-310};
  static constexpr const char* kFormats[] = {"%.*e", "%.*E", "%.*f", "%.*g", "%.*G",
                                             "%+.*e", "% .*f", "%#.*e", "%-30.*g", "%030.*f"};
  char expected[2048];
  char actual[2048];
  for (double magnitude : kValues) {
    for (double value : {magnitude, -magnitude}) {
      for (const char* format : kFormats) {
        for (int precision = 0; precision <= 17; ++precision) {
          int full = libc_format(expected, sizeof expected, format, precision, value);
          s32 result = engine_format(actual, sizeof actual, nullptr, format, precision, value);
          ASSERT_EQ(result, full) << format << " " << precision << " " << value;
          ASSERT_STREQ(actual, expected) << format << " " << precision;
        }
      }
    }
  }
}

// Large precisions: exact digits far beyond the seventeenth, and zeros
// beyond a double's exact expansion.
TEST(FormatDifferential, LongExpansions) {
  static constexpr double kValues[] = {5e-324, 0.1, 1.7976931348623157e308, 2.5e-300, 1.0 / 3.0};
  static constexpr const char* kFormats[] = {"%.*f", "%.*e", "%.*g", "%#.*g"};
  static constexpr int kPrecisions[] = {20, 50, 100, 400, 766, 767, 768, 769, 800, 1073, 1074,
                                        1075, 1200};
  static char expected[4096];
  static char actual[4096];
  for (double value : kValues)
    for (const char* format : kFormats)
      for (int precision : kPrecisions) {
        int full = libc_format(expected, sizeof expected, format, precision, value);
        s32 result = engine_format(actual, sizeof actual, nullptr, format, precision, value);
        if (full >= static_cast<int>(sizeof expected)) continue;
        ASSERT_EQ(result, full) << format << " " << precision << " " << value;
        ASSERT_STREQ(actual, expected) << format << " " << precision << " " << value;
      }
}

}  // namespace

// Validators and validating parsers.
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Format codes for the validating parsers. Format 0 is read as decimal as well, and any other
// value, such as 0x100 or 0x301, is answered with kNotANumber by the integer parsers.
constexpr u32 kDecimal = 0x300;
constexpr u32 kOctal = 0x200;
constexpr u32 kHex = 0x400;
// Covers a text of the wrong form, a null text and an unknown format code alike.
constexpr u32 kNotANumber = 271;
// Given by the 64-bit integer parsers for a known format they do not read: octal in both, hex in
// the signed one.
constexpr u32 kNotOffered = 1;

TEST(NumbersValidate, Validators) {
  struct Case {
    const char* text;
    // In these four columns 0 means the text qualifies and 271 that it does not.
    s32 intSigned;
    s32 intUnsigned;
    s32 octal;
    s32 hex8;
  };
  const Case cases[] = {
      {"123", 0, 0, 0, 0},
      {"+", 0, 271, 271, 271},  // a lone sign qualifies when a sign is allowed
      {"-12", 0, 271, 271, 271},
      {"+-1", 271, 271, 271, 271},
      {"", 271, 271, 271, 271},
      {"12a", 271, 271, 271, 0},
      {"089", 0, 0, 271, 0},
      {"0x1F", 271, 271, 271, 0},
      {"0X1f", 271, 271, 271, 0},
      {"0x", 271, 271, 271, 271},  // a prefix without digits
      {"12345678", 0, 0, 271, 0},
      {"123456789", 0, 0, 271, 271},  // nine hex digits
      {"0x12345678", 271, 271, 271, 0},
      {" 1", 271, 271, 271, 271},
      {"1 ", 271, 271, 271, 271},
      {"0xg", 271, 271, 271, 271},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsASCIIIntNum(c.text, 1), c.intSigned) << c.text;
    // With no sign allowed, even "+" and "-12" are refused, although both pass the check above.
    EXPECT_EQ(IsASCIIIntNum(c.text, 0), c.intUnsigned) << c.text;
    EXPECT_EQ(IsASCIIOctalNum(c.text), c.octal) << c.text;
    // The limit of 8 counts digits without the prefix: "0x12345678" passes with ten characters,
    // "123456789" fails with nine digits.
    EXPECT_EQ(IsASCIIHexNum(c.text, 8), c.hex8) << c.text;
  }
  EXPECT_EQ(IsASCIIIntNum(nullptr, 1), 271);
  EXPECT_EQ(IsASCIIOctalNum(nullptr), 271);
  EXPECT_EQ(IsASCIIHexNum(nullptr, 8), 271);
  // A limit of 0 leaves no room for even one digit.
  EXPECT_EQ(IsASCIIHexNum("1", 0), 271);
  EXPECT_EQ(IsASCIIIntNum("-", 0x100), 0);  // any non-zero value allows a sign
}

TEST(NumbersValidate, ThirtyTwoBitParsers) {
  struct Case {
    const char* text;
    u32 format;
    u32 status;
    u32 unsignedValue;
    s32 signedValue;
  };
  const Case cases[] = {
      {"0x1F", kHex, 0, 31, 31},
      {"1f", kHex, 0, 31, 31},
      {"0x123456789", kHex, kNotANumber, 0, 0},
      {"FFFFFFFF", kHex, 0, 0xFFFFFFFF, INT_MAX},  // strtol's clamp
      {"017", kOctal, 0, 15, 15},
      {"8", kOctal, kNotANumber, 0, 0},
      {"-42", 0, 0, static_cast<u32>(-42), -42},
      {"-42", kDecimal, 0, static_cast<u32>(-42), -42},
      {"+7", kDecimal, 0, 7, 7},
      {"7x", kDecimal, kNotANumber, 0, 0},
      {"4294967296", kDecimal, 0, 0xFFFFFFFF, INT_MAX},
      {"", kDecimal, kNotANumber, 0, 0},
      {"12", 0x100, kNotANumber, 0, 0},  // not a format code
      {"12", 0x301, kNotANumber, 0, 0},
  };
  for (const Case& c : cases) {
    u32 status = 99;
    // Status 0 says that the form was right, not that the number fitted: "4294967296" gives
    // 0xFFFFFFFF here and INT_MAX from the signed parser, both with status 0. A minus sign passes
    // as well, so "-42" comes back as 4294967254.
    EXPECT_EQ(ASCIIToUnSigned32VT(c.text, c.format, &status), c.unsignedValue) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
    // Set again so that the status left by the first call cannot pass for that of the second.
    status = 99;
    EXPECT_EQ(ASCIIToSigned32VT(c.text, c.format, &status), c.signedValue) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  u32 status = 99;
  EXPECT_EQ(ASCIIToSigned32VT(nullptr, kDecimal, &status), 0);
  EXPECT_EQ(status, kNotANumber);
  EXPECT_EQ(ASCIIToUnSigned32VT("5", kDecimal, nullptr), 5u);  // status is optional
}

TEST(NumbersValidate, SixtyFourBitParsers) {
  struct Case {
    const char* text;
    u32 format;
    u32 signedStatus;
    s64 signedValue;
    u32 unsignedStatus;
    u64 unsignedValue;
  };
  const Case cases[] = {
      {"-5", kDecimal, 0, -5, 0, 0},  // "-" passes the check, the unsigned read takes none
      {"9223372036854775807", 0, 0, LLONG_MAX, 0, 9223372036854775807ull},
      {"18446744073709551615", kDecimal, 0, -1, 0, ULLONG_MAX},
      {"0x123456789ABCDEF0", kHex, kNotOffered, 0, 0, 0x123456789ABCDEF0ull},
      {"123456789abcdef0", kHex, kNotOffered, 0, 0, 0x123456789ABCDEF0ull},
      {"0x1F", kHex, kNotOffered, 0, 0, 31},
      {"0x12345678", kHex, kNotOffered, 0, 0, 0x12345678},
      {"0x123456789", kHex, kNotOffered, 0, 0, 0x123456789ull},
      {"0x123456789ABCDEF01", kHex, kNotOffered, 0, kNotANumber, 0},  // 17 digits
      {"017", kOctal, kNotOffered, 0, kNotOffered, 0},
      {"1.5", kDecimal, kNotANumber, 0, kNotANumber, 0},
      {"12", 0x500, kNotANumber, 0, kNotANumber, 0},
  };
  for (const Case& c : cases) {
    u32 status = 99;
    // The signed parser turns hex down whatever the digits are: the text with 17 digits gives
    // kNotOffered here but kNotANumber from the unsigned parser. Decimal values above LLONG_MAX
    // wrap with status 0, so 2^64 - 1 reads as -1.
    EXPECT_EQ(ASCIIToSigned64VT(c.text, c.format, &status), c.signedValue) << c.text;
    EXPECT_EQ(status, c.signedStatus) << c.text;
    status = 99;
    // Hex may have up to 16 digits here, twice the limit of the 32-bit parsers.
    EXPECT_EQ(ASCIIToUnSigned64VT(c.text, c.format, &status), c.unsignedValue) << c.text;
    EXPECT_EQ(status, c.unsignedStatus) << c.text;
  }
}

TEST(NumbersValidate, DoubleParserNeverFails) {
  struct Case {
    const char* text;
    u32 format;
    double value;
  };
  const Case cases[] = {
      {"2.5", 0, 2.5},         {"7", 0, 7.0},
      {"-3", kDecimal, -3.0},  {"0x10", kHex, 16.0},  // not an integer form: read as a double
      {"abc", 0, 0.0},         {"12", 0x777, 12.0},
      {"9007199254740993", 0, 9007199254740992.0},
  };
  for (const Case& c : cases) {
    u32 status = 99;
    // Status stays 0 even for "abc", so a result of 0.0 may stand for a text that is no number.
    // The format does not limit what is read: 0x777 still gives 12. 9007199254740993 is 2^53 + 1,
    // midway between two doubles, and rounds to the even one, 2^53.
    EXPECT_EQ(ASCIIToDoubleVT(c.text, c.format, &status), c.value) << c.text;
    EXPECT_EQ(status, 0u) << c.text;
  }
  u32 status = 99;
  EXPECT_EQ(ASCIIToDoubleVT(nullptr, 0, &status), 0.0);
  EXPECT_EQ(status, 0u);
}

TEST(NumbersValidate, Booleans) {
  struct Case {
    const char* text;
    booln value;
    u32 status;
  };
  const Case cases[] = {{"true", TRUE, 0},      {"TRUE", TRUE, 0},  {"tRuE", TRUE, 0},
                        {"false", FALSE, 0},    {"False", FALSE, 0}, {"1", FALSE, 271},
                        {"true ", FALSE, 271},  {"", FALSE, 271},   {"yes", FALSE, 271}};
  for (const Case& c : cases) {
    u32 status = 99;
    // Case is ignored but the whole text must match, so "true " with its blank is refused. A
    // refused text also gives FALSE, and just the status sets it apart from "false".
    EXPECT_EQ(ASCIIToBoolnV(c.text, &status), c.value) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  u32 status = 99;
  EXPECT_EQ(ASCIIToBoolnV(nullptr, &status), FALSE);
  EXPECT_EQ(status, 271u);
  EXPECT_EQ(ASCIIToBoolnV("true", nullptr), TRUE);
}

}  // namespace

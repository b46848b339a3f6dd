/*
 * Checks the number-to-text, letter case, reversal and keyboard helpers by exact bytes and return
 * values. The conversion tests fill the buffer with '#' first, so a byte written past the
 * terminator shows. The keyboard tests put a pipe in place of descriptor 0 or close it, then
 * restore the original, because that descriptor belongs to the whole process and later tests use
 * it too.
 */
#include <ktrbas/support/sysservices.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

TEST(SysStrings, LtoaByRadix) {
  struct Case {
    s32 value;
    s32 radix;
    const char* text;
  };
  // Radix 16, 8 and 2 show the 32-bit pattern, so -1 becomes "ffffffff"; radix 10 keeps the sign.
  // The rows for 7 and 36 show that other radixes fall back to decimal.
  const Case cases[] = {
      {255, 16, "ff"},
      {255, 8, "377"},
      {255, 2, "11111111"},
      {255, 7, "255"},
      {255, 10, "255"},
      {0, 10, "0"},
      {0, 16, "0"},
      {0, 8, "0"},
      {-1, 10, "-1"},
      {-1, 36, "-1"},
      {INT32_MIN, 10, "-2147483648"},
      {-1, 16, "ffffffff"},
      {-1, 8, "37777777777"},
      {-1, 2, "11111111111111111111111111111111"},
      {INT32_MIN, 2, "10000000000000000000000000000000"},
      {5, 2, "101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
    // The longest result is 32 binary digits plus the terminator, which leaves index 33 to hold a
    // '#'.
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    s32 written = ltoa(c.value, buffer, c.radix);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(written, static_cast<s32>(std::strlen(c.text)));
    EXPECT_EQ(buffer[std::strlen(c.text) + 1], '#');  // nothing past the terminator
  }
}

TEST(SysStrings, ZeroHasNoBinaryDigits) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(dec2bin(buffer, 0), 0);
  EXPECT_STREQ(buffer, "");
  // Only the terminator is written, unlike radix 8, 10 and 16, where zero gives "0".
  EXPECT_EQ(buffer[1], '#');
  EXPECT_EQ(ltoa(0, buffer, 2), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(SysStrings, Dec2binFillsAtMost33Bytes) {
  char buffer[34];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(dec2bin(buffer, 0xFFFFFFFFu), 32);
  EXPECT_EQ(std::string(buffer), std::string(32, '1'));
  EXPECT_EQ(buffer[33], '#');
  EXPECT_EQ(dec2bin(buffer, 6), 3);
  EXPECT_STREQ(buffer, "110");
}

TEST(SysStrings, NullBuffersWriteNothing) {
  EXPECT_EQ(dec2bin(nullptr, 5), 0);
  EXPECT_EQ(ltoa(5, nullptr, 10), 0);
  EXPECT_EQ(strlwr(nullptr), nullptr);
  EXPECT_EQ(strupr(nullptr), nullptr);
  EXPECT_EQ(strrev(nullptr), nullptr);
}

TEST(SysStrings, CaseChangesOnlyTheAsciiLettersInTheDefaultLocale) {
  // The bytes above 0x7F are negative where char is signed; they must pass through both
  // conversions unchanged.
  char text[] = "Abc-XYZ 09 \xC3\xA9\xFF";
  EXPECT_EQ(strlwr(text), text);
  EXPECT_STREQ(text, "abc-xyz 09 \xC3\xA9\xFF");
  EXPECT_EQ(strupr(text), text);
  EXPECT_STREQ(text, "ABC-XYZ 09 \xC3\xA9\xFF");
}

TEST(SysStrings, StrrevReversesBytesInPlace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"hello world", "dlrow olleh"}};
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_EQ(strrev(text), text);
    EXPECT_STREQ(text, c.out);
  }
}

// Standard input replaced by a pipe for one test.
class StdinPipe {
 public:
  StdinPipe() {
    // Taken before dup2 overwrites descriptor 0, since the destructor has no other way back to the
    // original input.
    saved_ = ::dup(0);
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    ::dup2(fds_[0], 0);
  }
  ~StdinPipe() {
    ::dup2(saved_, 0);
    ::close(saved_);
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void write_byte() { ASSERT_EQ(::write(fds_[1], "k", 1), 1); }
  void close_writer() {
    ::close(fds_[1]);
    // Tells the destructor not to close this number again; it may belong to another file by then.
    fds_[1] = -1;
  }

 private:
  int saved_;
  int fds_[2];
};

TEST(SysKbhit, TellsWhetherStandardInputHasData) {
  StdinPipe input;
  EXPECT_EQ(OSkbhit(), 0u);
  input.write_byte();
  EXPECT_EQ(OSkbhit(), 1u);
  EXPECT_EQ(SMkbhit(), 1u);  // testing reads nothing
  char c;
  ASSERT_EQ(::read(0, &c, 1), 1);
  EXPECT_EQ(OSkbhit(), 0u);
  // At the end of the input a read returns at once.
  input.close_writer();
  EXPECT_EQ(OSkbhit(), 1u);
}

TEST(SysKbhit, AClosedStandardInputIsNoKey) {
  int saved = ::dup(0);
  ::close(0);
  u32 hit = OSkbhit();
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(hit, 0u);
}

}  // namespace

/*
 * Checks the converters that take one code point at a time to and from UTF-8 and UTF-16. For the
 * encoders, the count goes in as the room in the output and comes back as the units used, so the
 * tests set it again before calls that depend on the room. A null output turns an encoder into a
 * size query. The tables pair inputs with an expected status: 0 for success, 257 for a value or
 * sequence that is refused, while separate checks cover 16 for too little room and 271 for a
 * missing pointer. Outputs are prefilled with marker values so that an unwanted write, or a
 * missing one, shows.
 */
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The loop variable is unsigned because a signed char from 0x80 up would shift to a negative
// index. 0xC3 gives digits[12] and digits[3], so "C3".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

struct EncodeCase {
  u32 value;
  const char* utf8;  // upper-case hex bytes
};

// The rows sit on both sides of each change of length, such as 0x7FF and 0x800. As an example,
// 0x20AC splits into the bits 0010, 000010 and 101100, which become E2, 82 and AC.
TEST(UnicodeChars, EncodesEachFormLengthAtItsBoundaries) {
  const EncodeCase cases[] = {
      {0x00, "00"},
      {0x41, "41"},
      {0x7F, "7F"},
      {0x80, "C2 80"},
      {0xE9, "C3 A9"},
      {0x7FF, "DF BF"},
      {0x800, "E0 A0 80"},
      {0x20AC, "E2 82 AC"},
      {0xD800, "ED A0 80"},  // surrogate values are encoded like any other
      {0xFFFF, "EF BF BF"},
      {0x10000, "F0 90 80 80"},
      {0x1F600, "F0 9F 98 80"},
      {0x1FFFFF, "F7 BF BF BF"},
      {0x200000, "F8 88 80 80 80"},
      {0x3FFFFFF, "FB BF BF BF BF"},
      {0x4000000, "FC 84 80 80 80 80"},
      {0x7FFFFFFF, "FD BF BF BF BF BF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The longest form takes six bytes, so a '#' always remains at out[count] to prove that no
    // terminator or extra byte is written.
    char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    u32 count = 6;
    ASSERT_EQ(UCS4CharToUTF8Chars(out, &count, c.value), 0);
    EXPECT_EQ(hex(std::string(out, count)), c.utf8);
    EXPECT_EQ(out[count], '#');
    // Starting from zero room shows that a size query ignores the room passed in.
    u32 query = 0;
    ASSERT_EQ(UCS4CharToUTF8Chars(nullptr, &query, c.value), 0);
    EXPECT_EQ(query, count);
    // And back, for the values that UTF-8 text may hold: surrogate values and
    // those above 0x10FFFF are written but not read.
    u32 value = 1, used = 0;
    // The decoder takes no length, so the text needs its NUL. It goes in only after the '#' at
    // this place has been checked.
    out[count] = '\0';
    bool readable = c.value <= 0x10FFFF && (c.value < 0xD800 || c.value > 0xDFFF);
    ASSERT_EQ(UTF8CharsToUCS4Char(&value, out, &used), readable ? 0 : 257);
    // value starts at 1, so a zero after a refusal must have been written by the decoder.
    EXPECT_EQ(value, readable ? c.value : 0);
    if (readable) {
      EXPECT_EQ(used, c.value == 0 ? 1u : count);
    }
  }
}

// Six bytes carry at most 31 bits, so 0x80000000 is the first value refused, even as a size query.
// 0x20AC needs three bytes and gets room for two: nothing is written, not even a partial form.
TEST(UnicodeChars, Utf8EncodeRefusesLargeValuesAndSmallRoom) {
  char out[8] = "#######";
  u32 count = 6;
  EXPECT_EQ(UCS4CharToUTF8Chars(out, &count, 0x80000000u), 257);
  EXPECT_EQ(UCS4CharToUTF8Chars(nullptr, &count, 0xFFFFFFFFu), 257);
  EXPECT_EQ(count, 6u);
  count = 2;
  EXPECT_EQ(UCS4CharToUTF8Chars(out, &count, 0x20AC), 16);
  EXPECT_EQ(count, 2u);  // left alone
  EXPECT_STREQ(out, "#######");
  EXPECT_EQ(UCS4CharToUTF8Chars(out, nullptr, 0x41), 271);
}

struct DecodeCase {
  std::vector<u8> bytes;  // a NUL is appended
  s32 status;
  u32 value;
  // Compared only when status is 0; the zeros in the failing rows are fillers.
  u32 used;
};

// The empty row decodes the terminator itself as value 0 with one byte used. Among the refused
// rows, C0 AF would carry 0x2F, which fits one byte, ED A0 80 would be 0xD800, and F4 90 80 80
// would be 0x110000.
TEST(UnicodeChars, DecodesAndRejectsMalformedUtf8) {
  const DecodeCase cases[] = {
      {{}, 0, 0, 1},
      {{0x41}, 0, 0x41, 1},
      {{0xC3, 0xA9}, 0, 0xE9, 2},
      {{0xC2, 0x80}, 0, 0x80, 2},               // the shortest form of each length
      {{0xE0, 0xA0, 0x80}, 0, 0x800, 3},
      {{0xF0, 0x90, 0x80, 0x80}, 0, 0x10000, 4},
      {{0xED, 0x9F, 0xBF}, 0, 0xD7FF, 3},       // either side of the surrogates
      {{0xEE, 0x80, 0x80}, 0, 0xE000, 3},
      {{0xF4, 0x8F, 0xBF, 0xBF}, 0, 0x10FFFF, 4},
      {{0xC3, 0x41}, 257, 0, 0},                // a following byte must be 10xxxxxx
      {{0xE2, 0x1C, 0x3F}, 257, 0, 0},          // else it would swallow ASCII
      {{0xE2, 0x82, 0x41}, 257, 0, 0},
      {{0xF0, 0x9F, 0x98, 0xC3}, 257, 0, 0},
      {{0xC0, 0xAF}, 257, 0, 0},                // overlong forms
      {{0xC1, 0xBF}, 257, 0, 0},
      {{0xC0, 0x80}, 257, 0, 0},
      {{0xE0, 0x80, 0x80}, 257, 0, 0},
      {{0xE0, 0x9F, 0xBF}, 257, 0, 0},
      {{0xF0, 0x8F, 0xBF, 0xBF}, 257, 0, 0},
      {{0xED, 0xA0, 0x80}, 257, 0, 0},          // encoded surrogates
      {{0xED, 0xBF, 0xBF}, 257, 0, 0},
      {{0xF4, 0x90, 0x80, 0x80}, 257, 0, 0},    // above 0x10FFFF
      {{0xF7, 0xBF, 0xBF, 0xBF}, 257, 0, 0},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, 257, 0, 0},  // five and six bytes
      {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 257, 0, 0},
      {{0xC3}, 257, 0, 0},                      // truncated by the terminator
      {{0xE2, 0x82}, 257, 0, 0},
      {{0xF0, 0x90, 0x80}, 257, 0, 0},
      {{0xFC, 0x84, 0x80, 0x80, 0x80}, 257, 0, 0},
      {{0x80}, 257, 0, 0},                      // not a first byte
      {{0xBF, 0x80}, 257, 0, 0},
      {{0xFE, 0x80}, 257, 0, 0},
      {{0xFF}, 257, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(std::string(c.bytes.begin(), c.bytes.end())));
    std::string text(c.bytes.begin(), c.bytes.end());
    u32 value = 0xAAAA, used = 0xBBBB;
    ASSERT_EQ(UTF8CharsToUCS4Char(&value, text.c_str(), &used), c.status);
    EXPECT_EQ(value, c.value);  // 0 on failure
    if (c.status == 0) EXPECT_EQ(used, c.used);
    else EXPECT_EQ(used, 0xBBBBu);
  }
}

TEST(UnicodeChars, TruncatedUtf8NeverReadsPastTheTerminator) {
  // Exactly sized heap blocks: the sanitizer build catches any read past them.
  for (u8 lead : {0xC3, 0xE2, 0xF0, 0xF8, 0xFC}) {
    // Each block is the lead, tail continuation bytes and the NUL, so the text runs from far too
    // short to longer than the form needs.
    for (size_t tail = 0; tail < 5; ++tail) {
      size_t n = 1 + tail + 1;
      std::unique_ptr<char[]> block(new char[n]);
      std::memset(block.get(), 0x90, n);  // continuation bytes of no overlong form
      block[0] = static_cast<char>(lead);
      block[n - 1] = '\0';
      u32 value, used;
      s32 status = UTF8CharsToUCS4Char(&value, block.get(), &used);
      // With lead 0xE2, a tail of 1 makes two bytes and fails, a tail of 2 completes the form, and
      // longer tails still succeed because one character is read.
      u32 needed = lead == 0xC3 ? 2 : lead == 0xE2 ? 3 : lead == 0xF0 ? 4 : lead == 0xF8 ? 5 : 6;
      // Five- and six-byte forms are refused however long.
      EXPECT_EQ(status, needed <= 4 && 1 + tail >= needed ? 0 : 257) << int(lead) << " " << tail;
    }
  }
}

// Counts here are 16-bit units, not bytes. For 0x1F600, subtracting 0x10000 leaves 0xF600; its top
// ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give 0xDE00.
TEST(UnicodeChars, Utf16EncodesUnitsAndPairs) {
  u16 out[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  u32 count = 2;
  ASSERT_EQ(UCS4CharToUTF16Chars(out, &count, 0xDC00), 0);  // surrogate values pass
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(out[0], 0xDC00);
  EXPECT_EQ(out[1], 0xEEEE);
  // The call before lowered count to 1, which would be too little room for a pair.
  count = 2;
  ASSERT_EQ(UCS4CharToUTF16Chars(out, &count, 0x1F600), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);
  EXPECT_EQ(out[2], 0xEEEE);
  count = 2;
  ASSERT_EQ(UCS4CharToUTF16Chars(out, &count, 0x10FFFF), 0);
  EXPECT_EQ(out[0], 0xDBFF);
  EXPECT_EQ(out[1], 0xDFFF);
  count = 9;
  EXPECT_EQ(UCS4CharToUTF16Chars(nullptr, &count, 0x10000), 0);
  EXPECT_EQ(count, 2u);
  // One unit of room must not receive the first half of a pair.
  count = 1;
  out[0] = 0x1234;
  EXPECT_EQ(UCS4CharToUTF16Chars(out, &count, 0x10000), 16);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(out[0], 0x1234);
  // The room is still one unit, yet the status is 257 and not 16: the range of the value decides.
  EXPECT_EQ(UCS4CharToUTF16Chars(out, &count, 0x110000), 257);
  EXPECT_EQ(UCS4CharToUTF16Chars(out, nullptr, 0x41), 271);
}

struct Utf16DecodeCase {
  u16 first, second;
  s32 status;
  u32 value;
};

// Unlike the UTF-8 decoder, a refusal here hands back the lone surrogate instead of 0. A second
// unit that is not part of a pair has no effect on the result, as in the first row, where 0x0041
// follows a zero.
TEST(UnicodeChars, Utf16DecodesPairsAndFlagsLoneSurrogates) {
  const Utf16DecodeCase cases[] = {
      {0x0000, 0x0041, 0, 0},
      {0x0041, 0x0000, 0, 0x41},
      {0xFFFF, 0x0000, 0, 0xFFFF},
      {0xD83D, 0xDE00, 0, 0x1F600},
      {0xD800, 0xDC00, 0, 0x10000},
      {0xDBFF, 0xDFFF, 0, 0x10FFFF},
      {0xD83D, 0x0041, 257, 0xD83D},
      {0xD83D, 0x0000, 257, 0xD83D},
      {0xD83D, 0xD83D, 257, 0xD83D},
      {0xDC00, 0xDC00, 257, 0xDC00},
      {0xDFFF, 0x0000, 257, 0xDFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    u16 units[2] = {c.first, c.second};
    u32 value = 0xAAAA;
    EXPECT_EQ(UTF16CharsToUCS4Char(&value, units), c.status);
    EXPECT_EQ(value, c.value);
  }
  u32 value;
  EXPECT_EQ(UTF16CharsToUCS4Char(&value, nullptr), 271);
}

}  // namespace

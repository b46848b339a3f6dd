/*
 * Checks bounded formatting and number-to-text conversion at the sizes where the text just fits or
 * just fails to. The formatting calls return a length or -1; the number calls return a status and
 * leave their text in the buffer. A failed call does not look the same everywhere: sprintf_s
 * empties the buffer when the text is too long, while _snprintf_s and the number calls leave it as
 * it was.
 */
#include <ktrbas/text/wide_string.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

// "abc42" has 5 characters and needs 6 cells. With 5 the result is -1 and an empty text, not a cut
// one.
TEST(BoundedFormat, SprintfReturnsTheLengthOnlyWhenTheWholeTextFits) {
  GuardedBuffer<char> fits(6, "zzzzz");
  EXPECT_EQ(sprintf_s(fits.data(), 6, "%s%d", "abc", 42), 5);
  EXPECT_EQ(fits.text(), "abc42");
  EXPECT_TRUE(fits.guards_intact());

  GuardedBuffer<char> exact(5, "zzzz");
  EXPECT_EQ(sprintf_s(exact.data(), 5, "%s%d", "abc", 42), -1);
  EXPECT_EQ(exact.text(), "");
  EXPECT_TRUE(exact.guards_intact());

  GuardedBuffer<char> empty(1, "");
  EXPECT_EQ(sprintf_s(empty.data(), 1, "%s", ""), 0);
  EXPECT_TRUE(empty.guards_intact());
}

// Refused arguments give the same -1 as a text that is too long, but here the buffer keeps its
// content.
TEST(BoundedFormat, SprintfRefusesMissingArguments) {
  GuardedBuffer<char> dst(4, "ab");
  EXPECT_EQ(sprintf_s(nullptr, 4, "x"), -1);
  EXPECT_EQ(sprintf_s(dst.data(), 0, "x"), -1);
  const char* noFormat = nullptr;
  EXPECT_EQ(sprintf_s(dst.data(), 4, noFormat), -1);
  EXPECT_TRUE(dst.untouched());
}

// With count within the size, count alone is the limit: count 4 stores "abc" and returns the full
// length 6. With count beyond the size, the whole text and its terminator must fit: 6 + 1 fits in
// 7, while size 6 gives -1 and writes nothing.
TEST(BoundedFormat, SnprintfIsVsnprintfBoundedByCount) {
  struct Case {
    size_t size;
    size_t count;
    s32 result;
    const char* text;  // nullptr: untouched
  };
  for (const Case& c : {
           Case{8, 8, 6, "abcdef"},   // fits
           Case{8, 4, 6, "abc"},      // count cuts: full length, as vsnprintf reports
           Case{8, 0, 6, nullptr},    // count 0 writes nothing
           Case{4, 100, -1, nullptr},  // count beyond the capacity and the text does not fit in it
           Case{7, 100, 6, "abcdef"},  // count beyond the capacity, but the text fits in it
           Case{6, 100, -1, nullptr},  // the terminator would land past the capacity
       }) {
    GuardedBuffer<char> dst(c.size, "zz");
    EXPECT_EQ(_snprintf_s(dst.data(), c.size, c.count, "%s", "abcdef"), c.result)
        << "size " << c.size << " count " << c.count;
    EXPECT_TRUE(dst.guards_intact()) << "size " << c.size << " count " << c.count;
    if (c.text == nullptr) {
      EXPECT_TRUE(dst.untouched()) << "size " << c.size << " count " << c.count;
    } else {
      EXPECT_EQ(dst.text(), c.text);
    }
  }
  GuardedBuffer<char> dst(4, "");
  EXPECT_EQ(_snprintf_s(nullptr, 4, 4, "x"), -1);
  EXPECT_EQ(_snprintf_s(dst.data(), 0, 4, "x"), -1);
  const char* noFormat = nullptr;
  EXPECT_EQ(_snprintf_s(dst.data(), 4, 4, noFormat), -1);
  EXPECT_TRUE(dst.untouched());
}

// One row type serves both _ltoa_s and _ultoa_s, with isSigned choosing between them.
struct NumberCase {
  bool isSigned;
  // 64 bits wide so that both -1 and 0xFFFFFFFF keep their value until the test narrows them for
  // the chosen function.
  s64 value;
  size_t size;
  s32 radix;
  s32 status;
  const char* text;  // nullptr: untouched
};

// Radix 2, 8 and 16 print the 32-bit pattern, so -1 in binary is 32 ones and needs 33 cells;
// decimal prints a sign, so -42 needs 4. Other radices fall back to decimal. The radix 36 row
// shows it: "4294967295" needs 11 cells and fails in 8, where true base 36 text, "1z141z3", would
// have fitted.
TEST(BoundedNumberText, ByRadix) {
  // The rows keep only a pointer into this string, so it must outlive the loop.
  const std::string ones(32, '1');
  for (const NumberCase& c : {
           NumberCase{true, 0, 8, 2, 0, ""},  // binary zero is the empty text
           NumberCase{true, 5, 8, 2, 0, "101"},
           NumberCase{true, 5, 3, 2, 34, nullptr},
           NumberCase{true, 5, 4, 2, 0, "101"},
           NumberCase{true, -1, 33, 2, 0, ones.c_str()},
           NumberCase{true, -1, 32, 2, 34, nullptr},
           NumberCase{true, INT32_MIN, 33, 2, 0, "10000000000000000000000000000000"},
           NumberCase{true, 8, 8, 8, 0, "10"},
           NumberCase{true, 0, 8, 8, 0, "0"},
           NumberCase{true, -1, 12, 8, 0, "37777777777"},
           NumberCase{true, 255, 8, 16, 0, "ff"},
           NumberCase{true, -1, 9, 16, 0, "ffffffff"},
           NumberCase{true, -1, 8, 16, 34, nullptr},
           NumberCase{true, -42, 8, 10, 0, "-42"},
           NumberCase{true, -42, 3, 10, 34, nullptr},
           NumberCase{true, -42, 8, 7, 0, "-42"},  // any other radix is decimal
           NumberCase{true, 0, 8, 10, 0, "0"},
           NumberCase{true, 7, 0, 10, 22, nullptr},
           NumberCase{false, 0xFFFFFFFF, 11, 10, 0, "4294967295"},
           NumberCase{false, 0xFFFFFFFF, 10, 10, 34, nullptr},
           NumberCase{false, 0xFFFFFFFF, 8, 36, 34, nullptr},
           NumberCase{false, 0, 8, 2, 0, ""},
           NumberCase{false, 6, 8, 2, 0, "110"},
           NumberCase{false, 0xABC, 8, 16, 0, "abc"},
           NumberCase{false, 9, 8, 8, 0, "11"},
           NumberCase{false, 7, 0, 2, 22, nullptr},
       }) {
    // Rows with size 0 get 4 real cells, so a write despite the refusal would show, while the call
    // is still told 0.
    GuardedBuffer<char> dst(c.size == 0 ? 4 : c.size, "zz");
    s32 status = c.isSigned ? _ltoa_s(static_cast<s32>(c.value), dst.data(), c.size, c.radix)
                            : _ultoa_s(static_cast<u32>(c.value), dst.data(), c.size, c.radix);
    // Names the function, value, size and radix, because the rows share these assertions.
    std::string what = std::string(c.isSigned ? "_ltoa_s " : "_ultoa_s ") + std::to_string(c.value) +
                       " size " + std::to_string(c.size) + " radix " + std::to_string(c.radix);
    EXPECT_EQ(status, c.status) << what;
    EXPECT_TRUE(dst.guards_intact()) << what;
    if (c.text == nullptr) {
      EXPECT_TRUE(dst.untouched()) << what;
    } else {
      EXPECT_EQ(dst.text(), c.text) << what;
    }
  }
  EXPECT_EQ(_ltoa_s(1, nullptr, 8, 10), 22);
  EXPECT_EQ(_ultoa_s(1, nullptr, 8, 10), 22);
}

}  // namespace

/*
 * Exercises growable UTF-8 and UCS-2 strings: allocation, appending with and without conversion,
 * and release. A string must get a buffer from its alloc function before an append can work, and
 * the fixtures free it after each test. Capacity counts bytes including the terminator, while
 * length counts characters' bytes or units without it. Injected allocation failures check that an
 * append happens whole or leaves the string untouched.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/unicode_text.h"
#include "text/managed_string.h"

namespace {

using ktr::testkit::hex_bytes;
using ktr::testkit::units_of;
using ktr::testkit::ustr;

// Sizes in bytes. The need is 64 bits wide so that it can exceed what a u32 capacity can express;
// a grown value of 0 then stands for failure.
struct GrowthCase {
  u32 capacity;
  u64 need;
  u32 grown;
};

TEST(ManagedStringGrowth, DoublesUpToAMegabyteThenAddsAQuarter) {
  // Below 0x100000 the capacity doubles, so 0xFFFFF gives 0x1FFFFE. From there on a quarter is
  // added: 0x100000 + 0x40000 = 0x140000.
  const GrowthCase cases[] = {
      {16, 21, 32},
      {16, 40, 40},            // the need wins when it is larger
      {0xFFFFF, 0x100000, 0x1FFFFE},
      {0x100000, 0x100001, 0x140000},
      {0x100000, 0x200000, 0x200000},
      {0x80000000u, 0x80000001u, 0xA0000000u},
      {0xF0000000u, 0xF0000001u, 0xF0000001u},  // 125 % no longer fits a u32
      {0xF0000000u, 0x100000000ull, 0},         // the need itself does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(ktr::grown_capacity(c.capacity, c.need), c.grown);
  }
}

class Utf8Str : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT and after a test that freed the string itself, so freeing an
  // already emptied string has to work.
  void TearDown() override { SSUTF8StrFree(&s); }
  SSUTF8Str s{};
};

TEST_F(Utf8Str, AllocAppendAndGrow) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 16), nullptr);
  EXPECT_EQ(s.capacity, 16u);
  EXPECT_EQ(s.length, 0u);
  EXPECT_STREQ(s.pStr, "");
  // A count of 0 appends the whole source. Ten characters and the terminator take 11 of the 16
  // bytes, so the buffer stays.
  SSUTF8StrNCatUTF8Str(&s, "0123456789", 0);
  EXPECT_EQ(s.capacity, 16u);
  EXPECT_EQ(s.length, 10u);
  // Only 10 of the 13 characters are taken: 10 + 10 + 1 = 21 bytes exceed 16, and doubling gives
  // 32.
  char* text = SSUTF8StrNCatUTF8Str(&s, "abcdefghijXYZ", 10);
  EXPECT_EQ(text, s.pStr);
  EXPECT_EQ(s.capacity, 32u);
  EXPECT_EQ(s.length, 20u);
  EXPECT_STREQ(s.pStr, "0123456789abcdefghij");
}

TEST_F(Utf8Str, ExactFitDoesNotGrow) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 4), nullptr);
  // Three characters and the terminator fill the 4 bytes exactly; the next append needs 5 and
  // doubles the capacity.
  SSUTF8StrNCatUTF8Str(&s, "abc", 0);
  EXPECT_EQ(s.capacity, 4u);
  SSUTF8StrNCatUTF8Str(&s, "d", 0);
  EXPECT_EQ(s.capacity, 8u);
  EXPECT_STREQ(s.pStr, "abcd");
}

TEST_F(Utf8Str, AboveAMegabyteGrowsByAQuarter) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 0x100000), nullptr);
  // One byte less than the capacity leaves just enough room for the terminator, so the single
  // character appended next forces the growth.
  std::string fill(0x100000 - 1, 'x');
  SSUTF8StrNCatUTF8Str(&s, fill.c_str(), 0);
  EXPECT_EQ(s.capacity, 0x100000u);
  SSUTF8StrNCatUTF8Str(&s, "y", 0);
  EXPECT_EQ(s.capacity, 0x140000u);
  EXPECT_EQ(s.length, 0x100000u);
  EXPECT_EQ(s.pStr[s.length - 1], 'y');
  EXPECT_EQ(s.pStr[s.length], '\0');
}

TEST_F(Utf8Str, CountLongerThanTheSourceStopsAtItsTerminator) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 4), nullptr);
  // An exactly sized source: reading past it would show in the sanitizer build.
  std::unique_ptr<char[]> source(new char[3]{'a', 'b', '\0'});
  SSUTF8StrNCatUTF8Str(&s, source.get(), 100);
  EXPECT_EQ(s.length, 2u);
  EXPECT_STREQ(s.pStr, "ab");
}

TEST_F(Utf8Str, NullSourceAndMissingBuffer) {
  EXPECT_EQ(SSUTF8StrNCatUTF8Str(&s, "abc", 0), nullptr);  // no buffer yet
  EXPECT_EQ(SSUTF8StrNCatUCS2Str(&s, units_of({'a'}).data(), 0), nullptr);
  EXPECT_EQ(SSUTF8StrNCatUTF8Str(nullptr, "abc", 0), nullptr);
  ASSERT_NE(SSUTF8StrAlloc(&s, 8), nullptr);
  // A null source is no error: the current buffer comes back unchanged, whereas a string without a
  // buffer returns null.
  EXPECT_EQ(SSUTF8StrNCatUTF8Str(&s, nullptr, 3), s.pStr);
  EXPECT_EQ(s.length, 0u);
}

TEST_F(Utf8Str, AllocOfZeroKeepsTheCounts) {
  s.capacity = 7;
  s.length = 3;
  // This address was never allocated, so the test relies on the alloc call overwriting the pointer
  // without freeing it. The fixture's free then finds null.
  s.pStr = reinterpret_cast<char*>(0x1);  // set to NULL, not freed
  EXPECT_EQ(SSUTF8StrAlloc(&s, 0), nullptr);
  EXPECT_EQ(s.pStr, nullptr);
  EXPECT_EQ(s.capacity, 7u);
  EXPECT_EQ(s.length, 3u);
  SSUTF8StrFree(&s);
  EXPECT_EQ(s.capacity, 0u);
  EXPECT_EQ(s.length, 0u);
  SSUTF8StrFree(nullptr);
}

TEST_F(Utf8Str, FailedGrowthChangesNothing) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 4), nullptr);
  SSUTF8StrNCatUTF8Str(&s, "abc", 0);
  char* before = s.pStr;
  // The append needs 3 + 4 + 1 = 8 bytes and has only 4, so it must allocate and meets the
  // injected failure. The old buffer is returned, so the pointer alone does not tell a caller that
  // nothing was appended; the length does.
  ktr::test::fail_nth_allocation(1);
  char* text = SSUTF8StrNCatUTF8Str(&s, "defg", 0);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(text, before);
  EXPECT_EQ(s.pStr, before);
  EXPECT_EQ(s.capacity, 4u);
  EXPECT_EQ(s.length, 3u);
  EXPECT_STREQ(s.pStr, "abc");
}

TEST_F(Utf8Str, AllocOutOfMemory) {
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(SSUTF8StrAlloc(&s, 16), nullptr);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(s.pStr, nullptr);
}

TEST_F(Utf8Str, AppendingItsOwnTextSurvivesTheMove) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 4), nullptr);
  SSUTF8StrNCatUTF8Str(&s, "abc", 0);
  // The source lies inside the buffer being replaced, so its text must still be readable after the
  // growth from 4 to 8 bytes. The next append starts in the middle of the text and needs 6 + 2 + 1
  // = 9 bytes, which moves the buffer again.
  SSUTF8StrNCatUTF8Str(&s, s.pStr, 0);  // the buffer moves while growing
  EXPECT_STREQ(s.pStr, "abcabc");
  SSUTF8StrNCatUTF8Str(&s, s.pStr + 4, 0);
  EXPECT_STREQ(s.pStr, "abcabcbc");
  SSUCS2Str u{};
  ASSERT_NE(SSUCS2StrAlloc(&u, 4), nullptr);
  SSUCS2StrNCatUCS2Str(&u, ustr(u"xy").data(), 0);
  SSUCS2StrNCatUCS2Str(&u, u.pStr, 0);
  EXPECT_EQ(std::u16string(u.pStr, u.pStr + u.length), u"xyxy");
  SSUCS2StrFree(&u);
}

TEST_F(Utf8Str, ConvertingAppendsUnderAllocationFailure) {
  auto source = ustr(u"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600");
  // Accented letters take 2 bytes each, the two ideographs 3 each, the last character 4, and the
  // letter t and two spaces 1 each: 4 + 6 + 4 + 3 = 17.
  const u32 once = 17;  // bytes of its UTF-8 form
  ktr::test::sweep_allocation_failures(
      [&] {
        if (!SSUTF8StrAlloc(&s, 2)) return;
        SSUTF8StrNCatUCS2Str(&s, source.data(), 0);
        SSUTF8StrNCatUCS2Str(&s, source.data(), 0);
      },
      [&](u32) {
        // Each append either happened whole or not at all.
        if (s.pStr) {
          EXPECT_TRUE(s.length == 0 || s.length == once || s.length == 2 * once) << s.length;
        }
        // Emptying the string lets the next pass start afresh; otherwise its alloc call would
        // overwrite a live pointer. The pass without a failure leaves its text for the checks
        // below.
        SSUTF8StrFree(&s);
      });
  ASSERT_NE(s.pStr, nullptr);
  EXPECT_EQ(s.length, 2 * once);
  EXPECT_EQ(std::string(s.pStr, once), "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(s.pStr, once), std::string(s.pStr + once, once));
}

TEST_F(Utf8Str, AppendsTheUtf8FormOfUcs2) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 2), nullptr);
  SSUTF8StrNCatUCS2Str(&s, ustr(u"\u00e9").data(), 0);
  EXPECT_EQ(hex_bytes(s.pStr, s.length + 1), "C3 A9 00");
  EXPECT_EQ(s.capacity, 4u);
  // The count is in source units, not in bytes written: two units become 1 + 3 = 4 bytes here.
  SSUTF8StrNCatUCS2Str(&s, ustr(u"x\u20acyz").data(), 2);
  EXPECT_EQ(hex_bytes(s.pStr, s.length + 1), "C3 A9 78 E2 82 AC 00");
  EXPECT_EQ(s.length, 6u);
}

TEST_F(Utf8Str, InvalidOrCutUcs2AppendsNothing) {
  ASSERT_NE(SSUTF8StrAlloc(&s, 8), nullptr);
  SSUTF8StrNCatUTF8Str(&s, "ok", 0);
  SSUTF8StrNCatUCS2Str(&s, units_of({'a', 0xDC00}).data(), 0);
  EXPECT_STREQ(s.pStr, "ok");
  // A count that cuts a surrogate pair leaves its high half alone: invalid.
  SSUTF8StrNCatUCS2Str(&s, units_of({'a', 0xD83D, 0xDE00}).data(), 2);
  EXPECT_STREQ(s.pStr, "ok");
  SSUTF8StrNCatUCS2Str(&s, units_of({'a', 0xD83D, 0xDE00}).data(), 3);
  EXPECT_EQ(hex_bytes(s.pStr, s.length), "6F 6B 61 F0 9F 98 80");
}

class Ucs2Str : public ::testing::Test {
 protected:
  void TearDown() override { SSUCS2StrFree(&s); }
  // Builds the text from the length rather than from the terminator, so a wrong length shows up in
  // the comparison.
  std::u16string text() const { return std::u16string(s.pStr, s.pStr + s.length); }
  SSUCS2Str s{};
};

TEST_F(Ucs2Str, AppendsInUnitsAndGrowsInBytes) {
  ASSERT_NE(SSUCS2StrAlloc(&s, 8), nullptr);  // room for 3 units and the zero
  SSUCS2StrNCatUCS2Str(&s, ustr(u"abc").data(), 0);
  EXPECT_EQ(s.capacity, 8u);
  // Only one unit is taken. Length advances in units while capacity is counted in bytes, so four
  // units and the zero need 10.
  SSUCS2StrNCatUCS2Str(&s, ustr(u"defgh").data(), 1);
  EXPECT_EQ(s.capacity, 16u);  // needs 10 bytes: twice 8
  EXPECT_EQ(s.length, 4u);
  EXPECT_EQ(text(), u"abcd");
  EXPECT_EQ(s.pStr[4], 0);
  SSUCS2StrNCatUCS2Str(&s, ustr(u"xy").data(), 50);  // stops at the terminator
  EXPECT_EQ(text(), u"abcdxy");
}

TEST_F(Ucs2Str, OneByteAllocationStillHoldsTheTerminator) {
  ASSERT_NE(SSUCS2StrAlloc(&s, 1), nullptr);
  // A capacity below one unit is raised to 2 bytes, because even an empty string stores a zero
  // unit.
  EXPECT_EQ(s.capacity, 2u);
  EXPECT_EQ(s.pStr[0], 0);
  SSUCS2StrNCatUCS2Str(&s, ustr(u"a").data(), 0);
  EXPECT_EQ(s.capacity, 4u);
  EXPECT_EQ(text(), u"a");
}

TEST_F(Ucs2Str, AppendsTheUcs2FormOfUtf8) {
  ASSERT_NE(SSUCS2StrAlloc(&s, 2), nullptr);
  // The count for UTF-8 sources is in bytes, with 0 for all. The seven bytes become four units,
  // the last character giving a surrogate pair.
  SSUCS2StrNCatUTF8Str(&s, "h\xC3\xA9\xF0\x9F\x98\x80", 0);
  EXPECT_EQ(text(), u"h\u00e9\U0001F600");
  EXPECT_EQ(s.length, 4u);
  // Three bytes cut the four-byte character: nothing is appended.
  SSUCS2StrNCatUTF8Str(&s, "\xF0\x9F\x98\x80", 3);
  EXPECT_EQ(s.length, 4u);
  SSUCS2StrNCatUTF8Str(&s, "ab\xFF", 2);  // the invalid byte lies past n
  EXPECT_EQ(text(), u"h\u00e9\U0001F600ab");
  SSUCS2StrNCatUTF8Str(&s, "\xFF", 0);
  EXPECT_EQ(text(), u"h\u00e9\U0001F600ab");
}

TEST_F(Ucs2Str, CatOfAManagedUtf8String) {
  SSUTF8Str u8{};
  ASSERT_NE(SSUTF8StrAlloc(&u8, 4), nullptr);
  SSUTF8StrNCatUTF8Str(&u8, "gr\xC3\xBC\xC3\x9F", 0);
  EXPECT_EQ(SSUCS2StrCatSSUTF8Str(&s, &u8), nullptr);  // no buffer
  ASSERT_NE(SSUCS2StrAlloc(&s, 4), nullptr);
  ustring* result = SSUCS2StrCatSSUTF8Str(&s, &u8);
  EXPECT_EQ(result, s.pStr);
  EXPECT_EQ(text(), u"gr\u00fc\u00df");
  SSUTF8Str empty{};
  // An empty or null source leaves the text alone and returns the existing buffer.
  EXPECT_EQ(SSUCS2StrCatSSUTF8Str(&s, &empty), s.pStr);
  EXPECT_EQ(SSUCS2StrCatSSUTF8Str(&s, nullptr), s.pStr);
  EXPECT_EQ(s.length, 4u);
  SSUTF8StrFree(&u8);
}

TEST_F(Ucs2Str, EveryAllocationFailureLeavesTheStringAsItWas) {
  ASSERT_NE(SSUCS2StrAlloc(&s, 2), nullptr);
  SSUTF8Str u8{};
  ASSERT_NE(SSUTF8StrAlloc(&u8, 2), nullptr);
  SSUTF8StrNCatUTF8Str(&u8, "\xC3\xA9t\xC3\xA9", 0);
  ktr::test::sweep_allocation_failures(
      [&] {
        SSUCS2StrCatSSUTF8Str(&s, &u8);
        SSUCS2StrNCatUTF8Str(&s, "abc", 0);
        SSUCS2StrNCatUCS2Str(&s, ustr(u"xyz").data(), 0);
      },
      [&](u32) {
        // Whatever failed, the text is terminated where its length says.
        EXPECT_EQ(s.pStr[s.length], 0);
        // Length is in units and capacity in bytes, so the terminator's two bytes must be
        // included.
        EXPECT_GE(s.capacity, 2 * s.length + 2);
        // Appends that succeeded before the failure would otherwise pile up over the passes, so
        // each starts again from an empty two-byte string.
        SSUCS2StrFree(&s);
        ASSERT_NE(SSUCS2StrAlloc(&s, 2), nullptr);
      });
  EXPECT_EQ(text(), u"\u00e9t\u00e9abcxyz");
  SSUTF8StrFree(&u8);
}

}  // namespace

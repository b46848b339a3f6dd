/*
 * Exercises the UCS2 string functions, first the unbounded ones and then the _s forms that take a
 * capacity in units. Most bounded tests write into a GuardedBuffer of two bytes for each unit and
 * check its guards afterwards, so a write past the capacity fails even when the text reads
 * correctly. The bounded copies empty a destination that is too small, while the appends leave it
 * as it was. Results that may lack a terminator are compared as unit ranges.
 */
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::GuardedBuffer;
using ktr::testkit::ustr;

// Reads up to the first zero unit, so s must be terminated.
std::u16string text_of(const u16* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

TEST(Ucs2Functions, ForwardsBehaveLikeTheUniFunctions) {
  auto a = ustr(u"a"), b = ustr(u"b");
  // The difference comes back as an unsigned 16-bit value: 97 - 98 gives 65535, so a test for a
  // negative result would miss it.
  EXPECT_EQ(UCS2Strcmp(a.data(), b.data()), 65535u);
  EXPECT_EQ(UCS2Strcmp(b.data(), a.data()), 1u);
  EXPECT_EQ(UCS2Strcmp(a.data(), a.data()), 0u);

  auto s = ustr(u"abc");
  EXPECT_EQ(UCS2Strrev(s.data()), s.data());
  EXPECT_EQ(text_of(s.data()), u"cba");
  EXPECT_EQ(UCS2Strset(s.data(), u'z'), s.data());
  EXPECT_EQ(text_of(s.data()), u"zzz");
  auto two = ustr(u"ab");
  two.push_back(u'q');
  UCS2Strnset(two.data(), u'x', 4);  // through the terminator, as asked
  EXPECT_EQ(two, (std::vector<u16>{'x', 'x', 'x', 'x'}));

  auto hay = ustr(u"key=value;next");
  auto set = ustr(u"=;");
  EXPECT_EQ(UCS2Strspn(hay.data(), ustr(u"ekyz").data()), 3u);
  EXPECT_EQ(UCS2Strcspn(hay.data(), set.data()), 3u);
  EXPECT_EQ(UCS2Strchr(hay.data(), u'v'), hay.data() + 4);
  EXPECT_EQ(UCS2Strchr(hay.data(), 0), hay.data() + 14);
  EXPECT_EQ(UCS2Strstr(hay.data(), ustr(u"next").data()), hay.data() + 10);
  EXPECT_EQ(UCS2Strstr(hay.data(), ustr(u"nope").data()), nullptr);

  // Must follow the searches above: tokenizing writes a zero over the separator at index 3, and
  // the null calls below continue from the saved position.
  ustring* token = UCS2Strtok_s(hay.data(), set.data());
  EXPECT_EQ(text_of(token), u"key");
  EXPECT_EQ(text_of(UCS2Strtok_s(nullptr, set.data())), u"value");
  EXPECT_EQ(text_of(UCS2Strtok_s(nullptr, set.data())), u"next");
  EXPECT_EQ(UCS2Strtok_s(nullptr, set.data()), nullptr);

  u16 dst[16] = {};
  UCS2Strcpy(dst, ustr(u"ab").data());
  UCS2Strcat(dst, ustr(u"cd").data());
  UCS2Strncat(dst, ustr(u"efgh").data(), 2);
  EXPECT_EQ(text_of(dst), u"abcdef");
  // Two units are written and no terminator, so the old "cdef" stays readable behind them.
  UCS2Strncpy(dst, ustr(u"XYZ").data(), 2);
  EXPECT_EQ(text_of(dst), u"XYcdef");
}

TEST(Ucs2Functions, BoundedCopyWritesWithinCapacityOrEmpties) {
  auto src = ustr(u"hello");
  // "hello" needs 6 units with its terminator. At capacity 0 there is no unit to empty, so only
  // the guards are checked.
  for (u32 cap = 0; cap <= 8; ++cap) {
    SCOPED_TRACE(cap);
    GuardedBuffer buf(cap * 2);
    u16* dst = buf.data<u16>();
    UCS2Strcpy_s(dst, cap, src.data());
    EXPECT_TRUE(buf.guards_intact());
    if (cap >= 6) {
      EXPECT_EQ(text_of(dst), u"hello");
    } else if (cap > 0) {
      EXPECT_EQ(dst[0], 0);
    }
  }
  u16 dst[4] = {'x', 'x', 'x', 'x'};
  UCS2Strcpy_s(dst, 4, nullptr);
  EXPECT_EQ(dst[0], 0);
  UCS2Strcpy_s(nullptr, 4, src.data());
}

TEST(Ucs2Functions, BoundedNcopyCountsWhatItWouldWrite) {
  auto src = ustr(u"hello");
  // The write is the smaller of n and 6 units, and that must fit cap: {3, 9} would write 6 and
  // fails, while {5, 5} fits without a terminator.
  struct Case {
    u32 cap, n;
    bool fits;
  } cases[] = {{2, 2, true}, {1, 2, false}, {3, 9, false}, {6, 9, true}, {6, 6, true}, {5, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap * 100 + c.n);
    GuardedBuffer buf(c.cap * 2);
    u16* dst = buf.data<u16>();
    // The filler ensures that a zero in dst[0] comes from the call.
    for (u32 i = 0; i < c.cap; ++i) dst[i] = u'#';
    UCS2Strncpy_s(dst, c.cap, src.data(), c.n);
    EXPECT_TRUE(buf.guards_intact());
    if (c.fits) {
      u32 copied = c.n < 6 ? c.n : 6;
      EXPECT_EQ(std::u16string(dst, dst + copied), std::u16string(u"hello\0", 6).substr(0, copied));
    } else {
      EXPECT_EQ(dst[0], 0);
    }
  }
}

TEST(Ucs2Functions, BoundedAppendsLeaveTheDestinationWhenTheyDoNotFit) {
  for (u32 cap = 3; cap <= 7; ++cap) {
    SCOPED_TRACE(cap);
    GuardedBuffer buf(cap * 2);
    u16* dst = buf.data<u16>();
    dst[0] = 'a';
    dst[1] = 'b';
    dst[2] = 0;
    UCS2Strcat_s(dst, cap, ustr(u"cde").data());
    EXPECT_TRUE(buf.guards_intact());
    // 2 + 3 units and the terminator take 6; below that not even part of the text is appended.
    EXPECT_EQ(text_of(dst), cap >= 6 ? u"abcde" : u"ab");
  }
  for (u32 cap = 3; cap <= 6; ++cap) {
    SCOPED_TRACE(cap);
    GuardedBuffer buf(cap * 2);
    u16* dst = buf.data<u16>();
    dst[0] = 'a';
    dst[1] = 0;
    UCS2Strncat_s(dst, cap, ustr(u"cdefg").data(), 3);  // 1 + 3 + terminator
    EXPECT_TRUE(buf.guards_intact());
    EXPECT_EQ(text_of(dst), cap >= 5 ? u"acde" : u"a");
  }
  // A destination without terminator inside its capacity is left alone.
  u16 full[3] = {'x', 'y', 'z'};
  UCS2Strcat_s(full, 3, ustr(u"").data());
  UCS2Strncat_s(full, 3, ustr(u"q").data(), 1);
  EXPECT_EQ(std::u16string(full, full + 3), u"xyz");
}

TEST(Ucs2Functions, BoundedSetsStopAtTheCapacity) {
  GuardedBuffer buf(4 * 2);
  u16* s = buf.data<u16>();
  for (u32 i = 0; i < 4; ++i) s[i] = u'a';  // no terminator inside the capacity
  EXPECT_EQ(UCS2Strset_s(s, 4, u'b'), s);
  EXPECT_TRUE(buf.guards_intact());
  EXPECT_EQ(std::u16string(s, s + 4), u"bbbb");
  // Strset_s stops at this zero and keeps the 'b' behind it; Strnset_s below writes across it,
  // with its count of 9 cut to 4.
  s[2] = 0;
  UCS2Strset_s(s, 4, u'c');
  EXPECT_EQ(std::u16string(s, s + 4), std::u16string(u"cc\0b", 4));
  UCS2Strnset_s(s, 4, u'd', 9);
  EXPECT_TRUE(buf.guards_intact());
  EXPECT_EQ(std::u16string(s, s + 4), u"dddd");
  UCS2Strnset_s(s, 4, u'e', 1);
  EXPECT_EQ(std::u16string(s, s + 4), u"eddd");
  EXPECT_EQ(UCS2Strset_s(nullptr, 4, u'x'), nullptr);
}

}  // namespace

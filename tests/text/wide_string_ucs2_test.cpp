/*
 * Runs the 16-bit string functions on small arrays and checks both what they return and how far
 * they write. U builds each operand and S reads a result back as far as its terminator. Guard
 * units after a destination's terminator show whether a function stopped where it should. Most
 * functions work on their arguments alone, but the tokenizer keeps its place in the global
 * ___Uni_strtok, so the calls in its test depend on their order.
 */
#include <ktrbas/text/wide_string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A ustring built from a UTF-16 literal, terminator included, with room after
// it filled with guard units so that stray writes show.
constexpr ustring kGuard = 0xEEEE;

// For a text of n units the terminator is at index n and the guards begin at n + 1, so U(u"", 8)
// has guards at 1 to 8. A temporary passed as U(...).data() lives to the end of the full
// expression, long enough for one call but not for a kept pointer.
std::vector<ustring> U(const char16_t* text, size_t extra = 0) {
  std::vector<ustring> units;
  for (; *text != 0; ++text) units.push_back(static_cast<ustring>(*text));
  units.push_back(0);
  units.insert(units.end(), extra, kGuard);
  return units;
}

// The array must hold a terminator. A guard unit is not zero, so without one the loop would run
// through the guards and off the end.
std::u16string S(const ustring* s) {
  std::u16string out;
  for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

TEST(Ucs2String, LengthAndCopy) {
  EXPECT_EQ(Uni_strlen(U(u"").data()), 0u);
  EXPECT_EQ(Uni_strlen(U(u"h\u00e9llo").data()), 5u);

  auto dst = U(u"", 8);
  Uni_strcpy(dst.data(), U(u"abc").data());
  EXPECT_EQ(S(dst.data()), u"abc");
  // The copy fills 0 to 3, terminator included, so 4 is the first unit it must leave alone.
  EXPECT_EQ(dst[4], kGuard);
}

TEST(Ucs2String, NcpyCopiesAtMostNAndNeverPads) {
  auto dst = U(u"", 6);
  Uni_strncpy(dst.data(), U(u"vwxyz").data(), 2);
  EXPECT_EQ(dst[0], 'v');
  EXPECT_EQ(dst[1], 'w');
  EXPECT_EQ(dst[2], kGuard);  // no terminator added

  auto dst2 = U(u"", 6);
  Uni_strncpy(dst2.data(), U(u"q").data(), 5);
  EXPECT_EQ(dst2[0], 'q');
  EXPECT_EQ(dst2[1], 0);
  EXPECT_EQ(dst2[2], kGuard);  // the rest of the n stays as it was
  EXPECT_EQ(dst2[3], kGuard);

  // With n = 0 even the terminator already in the destination stays.
  auto dst3 = U(u"", 2);
  Uni_strncpy(dst3.data(), U(u"abc").data(), 0);
  EXPECT_EQ(dst3[0], 0);
  EXPECT_EQ(dst3[1], kGuard);
}

TEST(Ucs2String, CatAndNcat) {
  auto dst = U(u"ab", 6);
  Uni_strcat(dst.data(), U(u"cd").data());
  EXPECT_EQ(S(dst.data()), u"abcd");
  EXPECT_EQ(dst[5], kGuard);

  struct Case {
    u32 n;
    std::u16string expect;
    size_t guardFrom;  // first index that must still hold the guard
  };
  // Unlike Uni_strncpy, the result is terminated after the units taken: n = 2 turns x into x, a,
  // b, 0, which leaves the first guard at 4. An n beyond the source's length stops at its
  // terminator, so 3, 4 and 9 give the same result.
  for (const Case& c : {Case{0, u"x", 2}, Case{2, u"xab", 4}, Case{3, u"xabc", 5}, Case{4, u"xabc", 5},
                        Case{9, u"xabc", 5}}) {
    auto d = U(u"x", 6);
    Uni_strncat(d.data(), U(u"abc").data(), c.n);
    EXPECT_EQ(S(d.data()), c.expect) << "n=" << c.n;
    EXPECT_EQ(d[c.guardFrom], kGuard) << "n=" << c.n;
  }
}

// The result is the first differing pair subtracted and kept to 16 bits, so it is never negative:
// a against b gives -1, seen as 65535, and 1 against 0xffff gives -65534, seen as 2. A caller can
// test it for zero but not for less than zero.
TEST(Ucs2String, CompareGivesDifferenceModulo65536) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    u32 expect;
  };
  for (const Case& c : {Case{u"a", u"b", 65535}, Case{u"b", u"a", 1}, Case{u"abc", u"abc", 0},
                        Case{u"", u"", 0}, Case{u"ab", u"a", 'b'}, Case{u"a", u"ab", 65536 - 'b'},
                        Case{u"\uffff", u"\u0001", 0xfffe}, Case{u"\u0001", u"\uffff", 2}}) {
    EXPECT_EQ(Uni_strcmp(U(c.a).data(), U(c.b).data()), c.expect) << "expected " << c.expect;
  }
}

TEST(Ucs2String, MemcmpComparesExactlyNUnits) {
  const ustring a[] = {'a', 0, 'x'};
  const ustring b[] = {'a', 0, 'y'};
  EXPECT_EQ(Uni_memcmp(a, b, 0), 0u);
  EXPECT_EQ(Uni_memcmp(a, b, 2), 0u);
  EXPECT_EQ(Uni_memcmp(a, b, 3), 65535u);  // goes on past the terminators
  EXPECT_EQ(Uni_memcmp(b, a, 3), 1u);
}

// Here the result is signed, and letters are folded to upper case: ab against abc ends as 0 - 'C',
// which is -67, where folding to lower case would give -99. The pair [ and { lies 32 apart just as
// a letter's two cases do, yet stays different. A negative n compares nothing, as 0 does.
TEST(Ucs2String, NcaseCompareFoldsOnlyAsciiLetters) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    s32 n;
    s32 expect;
  };
  for (const Case& c : {Case{u"abc", u"ABD", 2, 0}, Case{u"abc", u"ABD", 3, -1}, Case{u"ABD", u"abc", 3, 1},
                        Case{u"abc", u"xyz", 0, 0}, Case{u"abc", u"xyz", -5, 0},
                        Case{u"ab", u"AB", 10, 0},            // stops at the terminator
                        Case{u"ab", u"abc", 10, -'C'},         // folded unit against the terminator
                        Case{u"\u00e9", u"\u00c9", 1, 0xe9 - 0xc9},  // no folding outside a-z
                        Case{u"[", u"{", 1, '[' - '{'}}) {
    EXPECT_EQ(Uni_strncasecmp(U(c.a).data(), U(c.b).data(), c.n), c.expect) << "n=" << c.n;
  }
}

TEST(Ucs2String, Searches) {
  auto s = U(u"hello world");
  ustring* base = s.data();
  EXPECT_EQ(Uni_strchr(base, 'o'), base + 4);
  EXPECT_EQ(Uni_strchr(base, 0), base + 11);
  EXPECT_EQ(Uni_strchr(base, 'z'), nullptr);

  EXPECT_EQ(Uni_strstr(base, U(u"").data()), base);
  EXPECT_EQ(Uni_strstr(base, U(u"world").data()), base + 6);
  EXPECT_EQ(Uni_strstr(base, U(u"worlds").data()), nullptr);
  auto aaab = U(u"aaab");
  // The try at index 0 fails on its third unit, so the search has to resume at index 1 and not
  // after the units already matched.
  EXPECT_EQ(Uni_strstr(aaab.data(), U(u"aab").data()), aaab.data() + 1);
  EXPECT_EQ(Uni_strstr(U(u"").data(), U(u"a").data()), nullptr);
}

// Uni_strpbrk finds the unit at the index Uni_strcspn returns, unless that index is the
// terminator, which gives NULL. An empty set therefore gives a full-length cspn and no hit.
TEST(Ucs2String, SpanFunctions) {
  struct Case {
    const char16_t* s;
    const char16_t* set;
    u32 spn;
    u32 cspn;
    s32 pbrk;  // index, or -1 for NULL
  };
  for (const Case& c : {Case{u"aabxc", u"ab", 3, 0, 0}, Case{u"xyzab", u"ab", 0, 3, 3},
                        Case{u"xyz", u"ab", 0, 3, -1}, Case{u"abc", u"", 0, 3, -1},
                        Case{u"", u"ab", 0, 0, -1}}) {
    auto s = U(c.s);
    auto set = U(c.set);
    EXPECT_EQ(Uni_strspn(s.data(), set.data()), c.spn);
    EXPECT_EQ(Uni_strcspn(s.data(), set.data()), c.cspn);
    ustring* hit = Uni_strpbrk(s.data(), set.data());
    EXPECT_EQ(hit, c.pbrk < 0 ? nullptr : s.data() + c.pbrk);
  }
}

TEST(Ucs2String, TokenizerKeepsOneSavedPosition) {
  auto s = U(u",,ab,c;;d;");
  auto delim = U(u",;");
  ustring* t = Uni_strtok(s.data(), delim.data());
  ASSERT_EQ(t, s.data() + 2);
  EXPECT_EQ(S(t), u"ab");
  // The token ends at the comma at index 4, which becomes its terminator, and the saved position
  // is the unit after it. It points into s, so s must outlive the whole series of calls.
  EXPECT_EQ(___Uni_strtok, s.data() + 5);

  t = Uni_strtok(nullptr, delim.data());
  EXPECT_EQ(S(t), u"c");
  // The saved position is at the second semicolon, which is skipped as a leading delimiter, so no
  // empty token appears between the two.
  t = Uni_strtok(nullptr, delim.data());
  EXPECT_EQ(S(t), u"d");
  EXPECT_EQ(___Uni_strtok, s.data() + 10);  // just after the last ';': the terminator
  EXPECT_EQ(Uni_strtok(nullptr, delim.data()), nullptr);
  EXPECT_EQ(___Uni_strtok, nullptr);
  EXPECT_EQ(Uni_strtok(nullptr, delim.data()), nullptr);

  // A last token without a delimiter after it clears the position at once.
  auto last = U(u"xy");
  EXPECT_EQ(S(Uni_strtok(last.data(), delim.data())), u"xy");
  EXPECT_EQ(___Uni_strtok, nullptr);

  auto onlyDelims = U(u";;;");
  EXPECT_EQ(Uni_strtok(onlyDelims.data(), delim.data()), nullptr);
  EXPECT_EQ(___Uni_strtok, nullptr);
}

TEST(Ucs2String, SetNsetAndReverse) {
  auto s = U(u"abc", 2);
  EXPECT_EQ(Uni_strset(s.data(), 'z'), s.data());
  EXPECT_EQ(S(s.data()), u"zzz");
  EXPECT_EQ(s[4], kGuard);

  auto t = U(u"ab", 3);
  // After this the text has no terminator left, so the units are checked one by one and not
  // through S.
  Uni_strnset(t.data(), 'x', 4);  // runs over the terminator and the unit after it
  EXPECT_EQ(t[0], 'x');
  EXPECT_EQ(t[2], 'x');
  EXPECT_EQ(t[3], 'x');
  EXPECT_EQ(t[4], kGuard);

  // Odd and even lengths differ in the middle: abcde has a unit that stays in place, ab does not.
  for (auto [in, out] : {std::pair{u"", u""}, std::pair{u"a", u"a"}, std::pair{u"ab", u"ba"},
                         std::pair{u"abcde", u"edcba"}}) {
    auto r = U(in, 1);
    EXPECT_EQ(Uni_strrev(r.data()), r.data());
    EXPECT_EQ(S(r.data()), out);
    EXPECT_EQ(r.back(), kGuard);
  }
}

}  // namespace

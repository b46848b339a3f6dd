/*
 * Covers the UTF-8 helpers for trimming, caseless comparison and search, character replacement and
 * duplication, and the UCS-2 length. The trims and the replacement edit the caller's buffer, so
 * the tests hand them writable copies. Duplicates are new memory that the caller releases with
 * SMFreeMem. Null inputs are tried throughout, and one test makes an allocation fail to check what
 * the caller gets back.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/unicode_text.h"

namespace {

// Each trim runs on its own copy of in, so neither expectation includes the effect of the other
// trim.
struct TrimCase {
  const char* in;
  const char* left;   // what UTF8ltrim returns
  const char* right;  // the string after UTF8rtrim
};

TEST(Utf8Utilities, TrimsOnlyTabsLineBreaksAndBlanks) {
  const TrimCase cases[] = {
      {"", "", ""},
      {"x", "x", "x"},
      {"  x", "x", "  x"},
      {"x  ", "x  ", "x"},
      {"\t\r\n x y \n\r\t", "x y \n\r\t", "\t\r\n x y"},
      {" \v\fx\f\v ", "\v\fx\f\v ", " \v\fx\f\v"},  // vertical tab and form feed stay
      {" \t ", "", ""},
      {"\xC3\xA9 ", "\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string left = c.in;
    char* first = UTF8ltrim(left.data());
    EXPECT_STREQ(first, c.left);
    // The skipped blanks are overwritten, so after a trim that removed something the old start
    // reads as an empty string; callers must use the returned pointer.
    for (char* p = left.data(); p < first; ++p) EXPECT_EQ(*p, '\0');
    std::string right = c.in;
    EXPECT_EQ(UTF8rtrim(right.data()), right.data());
    EXPECT_STREQ(right.c_str(), c.right);
    EXPECT_EQ(right.size(), std::strlen(c.in));  // trimmed bytes are NULs, not removed
  }
  EXPECT_EQ(UTF8ltrim(nullptr), nullptr);
  EXPECT_EQ(UTF8rtrim(nullptr), nullptr);
}

TEST(Utf8Utilities, LeftTrimLeavesNulsBehind) {
  char text[] = "  x";
  char* p = UTF8ltrim(text);
  EXPECT_EQ(p, text + 2);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(text[1], '\0');
}

struct CompareCase {
  const char* a;
  const char* b;
  u32 n;
  // Compared exactly, not just by sign: the difference of the first unequal bytes after folding to
  // lower case, such as 'l' - 'p' = -4.
  s32 sign;
};

TEST(Utf8Utilities, StrnicmpFoldsAsciiOnly) {
  const CompareCase cases[] = {
      {"Hello", "hELLO", 5, 0},
      {"Hello", "help", 3, 0},
      {"Hello", "help", 4, 'l' - 'p'},
      {"abc", "abd", 0, 0},
      {"abc", "ab", 3, 'c'},
      {"ab", "abc", 5, -'c'},
      {"\xC3\xA9", "\xC3\x89", 2, 0xA9 - 0x89},  // no folding outside ASCII
      {"[", "{", 1, '[' - '{'},
      {"Z", "z", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(UTF8Strnicmp(c.a, c.b, c.n), c.sign);
  }
  EXPECT_EQ(UTF8Strnicmp(nullptr, nullptr, 4), 0);
  // Null compares like an empty string, so the result is 0 - 97.
  EXPECT_EQ(UTF8Strnicmp(nullptr, "a", 4), -'a');
}

TEST(Utf8Utilities, StrstriFindsCaseInsensitively) {
  const char* hay = "Server Agent Log";
  EXPECT_EQ(UTF8Strstri(hay, "agent"), hay + 7);
  EXPECT_EQ(UTF8Strstri(hay, "LOG"), hay + 13);
  // An empty needle matches at the start, whereas a null needle finds nothing.
  EXPECT_EQ(UTF8Strstri(hay, ""), hay);
  EXPECT_EQ(UTF8Strstri(hay, "logs"), nullptr);
  EXPECT_EQ(UTF8Strstri("ab", "abc"), nullptr);
  EXPECT_EQ(UTF8Strstri(hay, nullptr), nullptr);
  EXPECT_EQ(UTF8Strstri(nullptr, "a"), nullptr);
}

TEST(Utf8Utilities, ReplaceCharChangesEveryMatch) {
  char text[] = "a/b/c/";
  UTF8StrReplaceChar(text, '/', '\\');
  EXPECT_STREQ(text, "a\\b\\c\\");
  UTF8StrReplaceChar(nullptr, 'a', 'b');
  char same[] = "abc";
  UTF8StrReplaceChar(same, '\0', 'x');  // the terminator is not part of the text
  EXPECT_STREQ(same, "abc");
}

TEST(Utf8Utilities, DuplicatesWithSize) {
  u32 size = 99;
  char* copy = UTF8Strdupn("h\xC3\xA9llo", &size);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "h\xC3\xA9llo");
  // The size counts bytes and the terminator: 4 ASCII letters, 2 bytes for the accented one, and
  // 1.
  EXPECT_EQ(size, 7u);
  SMFreeMem(copy);
  copy = UTF8Strdup("");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "");
  SMFreeMem(copy);
  size = 5;
  EXPECT_EQ(UTF8Strdupn(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(UTF8Strdup(nullptr), nullptr);
}

TEST(Utf8Utilities, DuplicateOutOfMemory) {
  u32 size = 5;
  // Armed for this one call and reset before the size check, so that later allocations are not
  // affected.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(UTF8Strdupn("abc", &size), nullptr);
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(size, 0u);
}

TEST(Utf8Utilities, Ucs2Strlen) {
  // The last character takes a surrogate pair, and units are counted: 5 + 2 = 7.
  auto s = ktr::testkit::ustr(u"h\u00e9llo\U0001F600");
  EXPECT_EQ(UCS2Strlen(s.data()), 7u);
  u16 zero = 0;
  EXPECT_EQ(UCS2Strlen(&zero), 0u);
  EXPECT_EQ(UCS2Strlen(nullptr), 0u);
}

}  // namespace

/*
 * Runs the bounded byte and wide copy, append and fill functions over tables of calls and checks
 * what each call returns and what it leaves in memory. A row pairs a call with its destination
 * size, starting content, status and result. The table runner gives the row a fresh guarded
 * buffer, makes the call, then checks the status, the guards and either the text or that nothing
 * changed. Null destinations stand outside the tables, because the buffer has no null form. Which
 * refusal wins when several apply differs between functions, so the rows pin it one by one.
 */
#include <ktrbas/text/wide_string.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

template <typename Char>
struct CopyCase {
  // Streamed into the failures, since the rows of a table share the same assertion lines.
  const char* what;
  // Rows for size 0 ignore the size they are handed and pass 0 themselves, so the buffer still has
  // real cells in which a stray write would show.
  std::function<s32(Char* dst, size_t size)> call;
  size_t capacity;                  // of the guarded destination; also passed as size
  std::basic_string<Char> initial;  // the destination's content before the call
  s32 status;
  const Char* expect;  // the text afterwards; nullptr: the destination is untouched
};

// Char has to be named at the call, as in run_cases<char>({...}), because it cannot be deduced
// from a braced list.
template <typename Char>
void run_cases(const std::vector<CopyCase<Char>>& cases) {
  for (const auto& c : cases) {
    // An initial text longer than the capacity leaves the destination unterminated: "abcdef" in 4
    // cells becomes "abcd" with the guard right behind it.
    GuardedBuffer<Char> dst(c.capacity, c.initial);
    EXPECT_EQ(c.call(dst.data(), c.capacity), c.status) << c.what;
    EXPECT_TRUE(dst.guards_intact()) << c.what;
    // The null test must come first: building a string from a null expect would be undefined.
    // untouched() compares the cells behind the terminator too, so it is stricter than comparing
    // texts.
    if (c.expect == nullptr) {
      EXPECT_TRUE(dst.untouched()) << c.what;
    } else {
      EXPECT_EQ(dst.text(), std::basic_string<Char>(c.expect)) << c.what;
    }
  }
}

// Adding 1 to this count wraps to 0, so a room check that sums length, n and terminator without
// care would let it through.
constexpr size_t kHuge = SIZE_MAX;

// Capacities count the terminator: "ab" plus "cd" needs 2 + 2 + 1 = 5 cells. strncat_s reserves n
// whatever the source holds, so "c" with n 3 needs 2 + 3 + 1 = 6 and is refused in 5, though "abc"
// would fit. With strcpy_s a null source wins over size 0 and gives 22, not 34.
TEST(BoundedCopy, ByteCopyAndAppend) {
  run_cases<char>({
      {"strcpy_s fits exactly", [](char* d, size_t s) { return strcpy_s(d, s, "abc"); }, 4, "", 0, "abc"},
      {"strcpy_s one short", [](char* d, size_t s) { return strcpy_s(d, s, "abc"); }, 3, "", 34, nullptr},
      {"strcpy_s size 0", [](char* d, size_t) { return strcpy_s(d, 0, "a"); }, 4, "xy", 34, nullptr},
      {"strcpy_s empty source", [](char* d, size_t s) { return strcpy_s(d, s, ""); }, 1, "z", 0, ""},
      {"strcpy_s null source", [](char* d, size_t s) { return strcpy_s(d, s, nullptr); }, 4, "xy", 22, nullptr},
      {"strcpy_s null source, size 0", [](char* d, size_t) { return strcpy_s(d, 0, nullptr); }, 4, "", 22,
       nullptr},

      {"strcat_s fits exactly", [](char* d, size_t s) { return strcat_s(d, s, "cd"); }, 5, "ab", 0, "abcd"},
      {"strcat_s one short", [](char* d, size_t s) { return strcat_s(d, s, "cd"); }, 4, "ab", 34, nullptr},
      {"strcat_s size 0", [](char* d, size_t) { return strcat_s(d, 0, ""); }, 4, "ab", 34, nullptr},
      {"strcat_s destination without terminator", [](char* d, size_t s) { return strcat_s(d, s, ""); }, 4,
       "abcdef", 34, nullptr},
      {"strcat_s null source", [](char* d, size_t s) { return strcat_s(d, s, nullptr); }, 4, "", 22, nullptr},

      // strncat_s needs room for n characters whatever the source's length.
      {"strncat_s n fits", [](char* d, size_t s) { return strncat_s(d, s, "cdef", 2); }, 5, "ab", 0, "abcd"},
      {"strncat_s n one over", [](char* d, size_t s) { return strncat_s(d, s, "cdef", 3); }, 5, "ab", 34, nullptr},
      {"strncat_s short source, n fits", [](char* d, size_t s) { return strncat_s(d, s, "c", 2); }, 5, "ab", 0,
       "abc"},
      {"strncat_s short source, n over", [](char* d, size_t s) { return strncat_s(d, s, "c", 3); }, 5, "ab", 34,
       nullptr},
      {"strncat_s n huge", [](char* d, size_t s) { return strncat_s(d, s, "c", kHuge); }, 5, "", 34, nullptr},
      {"strncat_s n 0", [](char* d, size_t s) { return strncat_s(d, s, "cd", 0); }, 3, "ab", 0, "ab"},
      {"strncat_s size 0", [](char* d, size_t) { return strncat_s(d, 0, "c", 0); }, 3, "", 34, nullptr},
      {"strncat_s null source", [](char* d, size_t s) { return strncat_s(d, s, nullptr, 1); }, 3, "", 22,
       nullptr},
  });
  EXPECT_EQ(strcpy_s(nullptr, 4, "a"), 22);
  EXPECT_EQ(strcat_s(nullptr, 4, "a"), 22);
  // Size 0 alone gives 34 for strncat_s; with a null destination as well the answer is 22, so the
  // pointer has to be checked first.
  EXPECT_EQ(strncat_s(nullptr, 0, "a", 1), 22);
}

// n cells are written, no more and no fewer, so a terminator appears only as padding. With n 3 in
// 4 cells, "abc" lands in front of a cell that still holds the fill character, hence "abc#". An n
// of 5 is refused in 4 cells even though "ab" would fit. Size 0 gives 22 here, where strcpy_s
// gives 34.
TEST(BoundedCopy, StrncpyWritesExactlyNWithinTheCapacity) {
  run_cases<char>({
      {"pads with zeros up to n", [](char* d, size_t s) { return strncpy_s(d, s, "ab", 4); }, 4, "wxyz", 0, "ab"},
      {"cuts without terminator", [](char* d, size_t s) { return strncpy_s(d, s, "abcdef", 3); }, 4, "", 0,
       "abc#"},
      {"n equal to the capacity", [](char* d, size_t s) { return strncpy_s(d, s, "abcdef", 4); }, 4, "", 0,
       "abcd"},
      {"n over the capacity", [](char* d, size_t s) { return strncpy_s(d, s, "ab", 5); }, 4, "", 34, nullptr},
      {"size 0", [](char* d, size_t) { return strncpy_s(d, 0, "ab", 0); }, 4, "", 22, nullptr},
      {"null source", [](char* d, size_t s) { return strncpy_s(d, s, nullptr, 1); }, 4, "", 22, nullptr},
  });
  // text() stops at the first zero and cannot tell one terminator from full padding, so the cells
  // are read singly. The last one held 'z' before the call.
  GuardedBuffer<char> padded(4, "wxyz");
  ASSERT_EQ(strncpy_s(padded.data(), 4, "ab", 4), 0);
  EXPECT_EQ(padded[2], 0);
  EXPECT_EQ(padded[3], 0);
  EXPECT_EQ(strncpy_s(nullptr, 4, "a", 1), 22);
}

// Sizes count wchar_t characters, not bytes: three letters and the terminator take 4. Unlike
// strncat_s, wcsncat_s counts the shorter of n and the source, so "ab" plus "c" with a huge n
// needs 2 + 1 + 1 = 4 and succeeds. For size 0 wcscat_s gives 34 but wcsncat_s gives 22.
TEST(BoundedCopy, WideCopyAndAppend) {
  run_cases<wchar_t>({
      {"wcscpy_s fits", [](wchar_t* d, size_t s) { return wcscpy_s(d, s, L"\u00e9t\u00e9"); }, 4, L"", 0,
       L"\u00e9t\u00e9"},
      {"wcscpy_s one short", [](wchar_t* d, size_t s) { return wcscpy_s(d, s, L"abc"); }, 3, L"", 34, nullptr},
      {"wcscpy_s null source", [](wchar_t* d, size_t s) { return wcscpy_s(d, s, nullptr); }, 3, L"", 22,
       nullptr},
      {"wcscat_s fits", [](wchar_t* d, size_t s) { return wcscat_s(d, s, L"cd"); }, 5, L"ab", 0, L"abcd"},
      {"wcscat_s one short", [](wchar_t* d, size_t s) { return wcscat_s(d, s, L"cd"); }, 4, L"ab", 34, nullptr},
      {"wcscat_s size 0", [](wchar_t* d, size_t) { return wcscat_s(d, 0, L""); }, 4, L"ab", 34, nullptr},

      {"wcsncpy_s pads", [](wchar_t* d, size_t s) { return wcsncpy_s(d, s, L"a", 3); }, 3, L"xyz", 0, L"a"},
      {"wcsncpy_s n over", [](wchar_t* d, size_t s) { return wcsncpy_s(d, s, L"a", 4); }, 3, L"", 34, nullptr},
      {"wcsncpy_s size 0", [](wchar_t* d, size_t) { return wcsncpy_s(d, 0, L"a", 0); }, 3, L"", 22, nullptr},

      // wcsncat_s needs room only for what it appends.
      {"wcsncat_s n limits", [](wchar_t* d, size_t s) { return wcsncat_s(d, s, L"cdef", 2); }, 5, L"ab", 0,
       L"abcd"},
      {"wcsncat_s n over", [](wchar_t* d, size_t s) { return wcsncat_s(d, s, L"cdef", 3); }, 5, L"ab", 34,
       nullptr},
      {"wcsncat_s short source, huge n", [](wchar_t* d, size_t s) { return wcsncat_s(d, s, L"c", kHuge); }, 4,
       L"ab", 0, L"abc"},
      {"wcsncat_s destination without terminator", [](wchar_t* d, size_t s) { return wcsncat_s(d, s, L"", 1); },
       2, L"abc", 34, nullptr},
      {"wcsncat_s size 0", [](wchar_t* d, size_t) { return wcsncat_s(d, 0, L"a", 1); }, 2, L"", 22, nullptr},
      {"wcsncat_s null source", [](wchar_t* d, size_t s) { return wcsncat_s(d, s, nullptr, 1); }, 2, L"", 22,
       nullptr},
  });
  EXPECT_EQ(wcscpy_s(nullptr, 2, L"a"), 22);
  EXPECT_EQ(wcscat_s(nullptr, 2, L"a"), 22);
  EXPECT_EQ(wcsncpy_s(nullptr, 2, L"a", 1), 22);
  EXPECT_EQ(wcsncat_s(nullptr, 2, L"a", 1), 22);
}

// _wcsset_s overwrites up to the terminator, so it needs one inside the size and gives 22 without
// it. _wcsnset_s ignores the terminator and writes n characters: n 3 over "a" in 3 cells leaves
// "zzz" with no terminator, and n 4 gives 34.
TEST(BoundedCopy, WideFill) {
  run_cases<wchar_t>({
      {"_wcsset_s", [](wchar_t* d, size_t s) { return _wcsset_s(d, s, L'z'); }, 5, L"abc", 0, L"zzz"},
      {"_wcsset_s empty", [](wchar_t* d, size_t s) { return _wcsset_s(d, s, L'z'); }, 5, L"", 0, L""},
      {"_wcsset_s without terminator", [](wchar_t* d, size_t s) { return _wcsset_s(d, s, L'z'); }, 3, L"abcd",
       22, nullptr},
      {"_wcsset_s size 0", [](wchar_t* d, size_t) { return _wcsset_s(d, 0, L'z'); }, 3, L"ab", 22, nullptr},
      {"_wcsnset_s over the terminator", [](wchar_t* d, size_t s) { return _wcsnset_s(d, s, L'z', 3); }, 3, L"a",
       0, L"zzz"},
      {"_wcsnset_s n over", [](wchar_t* d, size_t s) { return _wcsnset_s(d, s, L'z', 4); }, 3, L"a", 34,
       nullptr},
      {"_wcsnset_s size 0", [](wchar_t* d, size_t) { return _wcsnset_s(d, 0, L'z', 0); }, 3, L"a", 22, nullptr},
  });
  EXPECT_EQ(_wcsset_s(nullptr, 3, L'z'), 22);
  EXPECT_EQ(_wcsnset_s(nullptr, 3, L'z', 1), 22);
}

}  // namespace

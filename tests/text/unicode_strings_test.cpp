/*
 * Checks the converters between zero-terminated UCS-2 and UTF-8 strings in two ways: against
 * literal expected values, and against slow reference walks that take one character at a time.
 * Fixed, malformed and seeded random texts go to a pair of comparison helpers, which make a size
 * query with a null buffer and then convert at each capacity from 0 upwards. Sizes are in bytes
 * and include the terminator in both directions, and a failed call has to leave the caller's size
 * as it was. The statuses expected are 0 for success, 16 for too little room, 257 for malformed
 * text and 271 for a missing argument.
 */
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::GuardedBuffer;
using ktr::testkit::hex_bytes;
using ktr::testkit::units_of;
using ktr::testkit::ustr;

// What one conversion should leave behind. size is the value the caller's size variable should
// hold afterwards, so after a failure it is the capacity passed in. bytes leaves out the
// terminator and counts only when status is 0, since a failed walk returns it partial or empty.
struct Converted {
  s32 status;
  u32 size;
  std::string bytes;  // UTF-8 result, or the UCS-2 result's bytes
};

// Reference walks built from the character functions, step by step as the
// converters are documented to behave, for comparison with the fast ones.
Converted reference_ucs2_to_utf8(const u16* s, bool withBuffer, u32 size) {
  std::string out;
  u32 i = 0;
  while (s[i] != 0) {
    u32 value = s[i];
    // Only surrogates need the pair reader. D83D DE00 gives 1F600 and moves i by two units in all,
    // while a surrogate without its partner ends the walk with the reader's status.
    if (value >= 0xD800 && value <= 0xDFFF) {
      s32 st = UTF16CharsToUCS4Char(&value, s + i);
      if (st) return {st, size, out};
      ++i;  // a valid pair
    }
    ++i;
    char bytes[8];
    // room is what is left of the simulated capacity, not the size of the local array. The
    // subtraction is unsigned, so it is guarded against wrapping. count carries room in and the
    // character's length out.
    u32 room = withBuffer ? (size > out.size() ? static_cast<u32>(size - out.size()) : 0) : 0;
    u32 count = room;
    s32 st = UCS4CharToUTF8Chars(withBuffer ? bytes : nullptr, &count, value);
    if (st) return {st, size, out};
    // A size query yields only a length, so placeholders keep out.size() in step.
    if (withBuffer) out.append(bytes, count);
    else out.append(count, '?');
  }
  // The terminator is checked last: "abc" in 3 bytes passes every character and still ends with
  // 16, because 4 are needed.
  u32 need = static_cast<u32>(out.size()) + 1;
  if (withBuffer && need > size) return {16, size, out};
  return {0, need, withBuffer ? out : std::string()};
}

// The capacity is in bytes but fills in whole units, so an odd byte is no use to a character. With
// 7 bytes "abc" places its three units, then fails with 16 because the zero unit brings the need
// to 8.
Converted reference_utf8_to_ucs2(const char* s, bool withBuffer, u32 size) {
  std::vector<u16> out;
  const char* p = s;
  while (*p != 0) {
    u32 value, used;
    s32 st = UTF8CharsToUCS4Char(&value, p, &used);
    if (st) return {st, size, {}};
    p += used;
    u16 units[2];
    u32 room = withBuffer ? (size / 2 > out.size() ? static_cast<u32>(size / 2 - out.size()) : 0) : 0;
    u32 count = room;
    st = UCS4CharToUTF16Chars(withBuffer ? units : nullptr, &count, value);
    if (st) return {st, size, {}};
    for (u32 k = 0; k < count; ++k) out.push_back(withBuffer ? units[k] : 0);
  }
  u32 need = 2 * static_cast<u32>(out.size()) + 2;
  if (withBuffer && need > size) return {16, size, {}};
  std::string bytes;
  if (withBuffer) bytes.assign(reinterpret_cast<const char*>(out.data()), out.size() * 2);
  return {0, need, bytes};
}

// Runs the real converter into a guarded buffer of each capacity from 0 to
// the needed size and compares status, size and bytes with the reference.
void expect_ucs2_to_utf8_matches_reference(const std::vector<u16>& s) {
  // A marker value, so that a failed query which touches the size is noticed.
  u32 size = 0xDEAD;
  Converted ref = reference_ucs2_to_utf8(s.data(), false, size);
  ASSERT_EQ(UCS2StrToUTF8Str(nullptr, &size, s.data()), ref.status);
  ASSERT_EQ(size, ref.status ? 0xDEADu : ref.size);
  // With no needed size to stop at, a malformed text is tried up to three bytes per unit plus one,
  // enough for the error itself to be reached rather than a full buffer.
  u32 top = ref.status ? 3 * static_cast<u32>(s.size()) + 1 : ref.size;
  for (u32 cap = 0; cap <= top; ++cap) {
    GuardedBuffer buf(cap);
    u32 sz = cap;
    s32 st = UCS2StrToUTF8Str(buf.data(), &sz, s.data());
    Converted want = reference_ucs2_to_utf8(s.data(), true, cap);
    ASSERT_EQ(st, want.status) << "capacity " << cap;
    ASSERT_EQ(sz, want.size) << "capacity " << cap;
    ASSERT_TRUE(buf.guards_intact()) << "capacity " << cap;
    if (st == 0) {
      // sz counts the NUL, which is left out here and checked on its own below.
      ASSERT_EQ(std::string(buf.data(), sz - 1), want.bytes);
      ASSERT_EQ(buf.data()[sz - 1], '\0');
    }
  }
}

void expect_utf8_to_ucs2_matches_reference(const std::string& s) {
  u32 size = 0xDEAD;
  Converted ref = reference_utf8_to_ucs2(s.c_str(), false, size);
  ASSERT_EQ(UTF8StrToUCS2Str(nullptr, &size, s.c_str()), ref.status);
  ASSERT_EQ(size, ref.status ? 0xDEADu : ref.size);
  // A UTF-8 byte yields at most one unit, so two bytes for each, two for the zero unit and one
  // spare cover a malformed text. The sweep includes odd capacities.
  u32 top = ref.status ? 2 * static_cast<u32>(s.size()) + 3 : ref.size;
  for (u32 cap = 0; cap <= top; ++cap) {
    GuardedBuffer buf(cap);
    u32 sz = cap;
    s32 st = UTF8StrToUCS2Str(buf.data<u16>(), &sz, s.c_str());
    Converted want = reference_utf8_to_ucs2(s.c_str(), true, cap);
    ASSERT_EQ(st, want.status) << "capacity " << cap;
    ASSERT_EQ(sz, want.size) << "capacity " << cap;
    ASSERT_TRUE(buf.guards_intact()) << "capacity " << cap;
    if (st == 0) {
      ASSERT_EQ(std::string(buf.data(), sz - 2), want.bytes);
      ASSERT_EQ(buf.data<u16>()[sz / 2 - 1], 0);
    }
  }
}

TEST(UnicodeStrings, KnownConversionsAndSizes) {
  auto smiley = units_of({0xD83D, 0xDE00});
  char utf8[8];
  u32 size = sizeof utf8;
  ASSERT_EQ(UCS2StrToUTF8Str(utf8, &size, smiley.data()), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(hex_bytes(utf8, 5), "F0 9F 98 80 00");

  u16 units[4];
  // Passed as 8 bytes, not 4 units. It comes back as 6: two surrogates and the zero unit.
  size = sizeof units;
  ASSERT_EQ(UTF8StrToUCS2Str(units, &size, "\xF0\x9F\x98\x80"), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(units[2], 0);

  auto mixed = ustr(u"a\u00e9\u20ac");
  size = 0;
  ASSERT_EQ(UCS2StrToUTF8Str(nullptr, &size, mixed.data()), 0);
  // One byte for a, two for U+00E9, three for U+20AC and one for the NUL.
  EXPECT_EQ(size, 7u);
}

TEST(UnicodeStrings, SizeQueryThenTooSmallLeavesTheSize) {
  u32 size = 0;
  ASSERT_EQ(UTF8StrToUCS2Str(nullptr, &size, "abc"), 0);
  EXPECT_EQ(size, 8u);
  // Six bytes hold the three letters but not the zero unit. The size has to stay 6 and not be
  // raised to the needed 8, so a caller learns that only from a query.
  GuardedBuffer buf(6);
  size = 6;
  EXPECT_EQ(UTF8StrToUCS2Str(buf.data<u16>(), &size, "abc"), 16);
  EXPECT_EQ(size, 6u);
  EXPECT_TRUE(buf.guards_intact());

  auto abc = ustr(u"abc");
  GuardedBuffer small(3);
  size = 3;
  EXPECT_EQ(UCS2StrToUTF8Str(small.data(), &size, abc.data()), 16);  // no room for the NUL
  EXPECT_EQ(size, 3u);
  EXPECT_TRUE(small.guards_intact());
}

TEST(UnicodeStrings, EmptyStrings) {
  u16 zero[1] = {0};
  char out[1] = {'x'};
  u32 size = 1;
  ASSERT_EQ(UCS2StrToUTF8Str(out, &size, zero), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(out[0], '\0');
  u16 uout[1] = {0x55};
  size = 2;
  ASSERT_EQ(UTF8StrToUCS2Str(uout, &size, ""), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(uout[0], 0);
  size = 1;  // one byte cannot hold a zero unit
  EXPECT_EQ(UTF8StrToUCS2Str(uout, &size, ""), 16);
}

// A null destination is a size query and no error; a null source or size pointer gives 271, even
// when the other arguments are usable.
TEST(UnicodeStrings, MissingSourceOrSize) {
  u32 size = 10;
  char out[10];
  u16 uout[5];
  u16 zero[1] = {0};
  EXPECT_EQ(UCS2StrToUTF8Str(out, &size, nullptr), 271);
  EXPECT_EQ(UCS2StrToUTF8Str(out, nullptr, zero), 271);
  EXPECT_EQ(UTF8StrToUCS2Str(uout, &size, nullptr), 271);
  EXPECT_EQ(UTF8StrToUCS2Str(uout, nullptr, ""), 271);
}

struct MalformedUcs2 {
  const char* name;
  std::vector<u16> units;
};

TEST(UnicodeStrings, LoneSurrogatesAreRejected) {
  // In "two highs" the last two units form a valid pair, yet the text is refused because the first
  // high is followed by another high.
  const MalformedUcs2 cases[] = {
      {"lone low", units_of({0xDC00})},
      {"high then letter", units_of({0xD83D, 0x0041})},
      {"high at the end", units_of({0x0041, 0xD83D})},
      {"two highs", units_of({0xD800, 0xD800, 0xDC00})},
      {"low then high", units_of({0xDC00, 0xD800})},
      {"after text", units_of({'a', 'b', 'c', 0xDFFF, 'd'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    u32 size = 77;
    EXPECT_EQ(UCS2StrToUTF8Str(nullptr, &size, c.units.data()), 257);
    EXPECT_EQ(size, 77u);
    // 64 bytes are ample for each case, so 257 cannot be mistaken for a lack of room. Only the
    // size and the guards are checked, as the buffer's contents after a failure are left open.
    GuardedBuffer buf(64);
    size = 64;
    EXPECT_EQ(UCS2StrToUTF8Str(buf.data(), &size, c.units.data()), 257);
    EXPECT_EQ(size, 64u);
    EXPECT_TRUE(buf.guards_intact());
    expect_ucs2_to_utf8_matches_reference(c.units);
  }
}

struct MalformedUtf8 {
  const char* name;
  std::string bytes;
  s32 status;
};

TEST(UnicodeStrings, MalformedUtf8GivesTheDocumentedStatus) {
  // The last literal is split in two because a \x escape takes all the hex digits that follow, and
  // c and d would join 3F.
  const MalformedUtf8 cases[] = {
      {"truncated two-byte", "ab\xC3", 257},
      {"truncated three-byte", "\xE2\x82", 257},
      {"truncated four-byte", "x\xF0\x9F\x98", 257},
      {"stray continuation", "a\x80z", 257},
      {"byte FE", "\xFE", 257},
      {"byte FF", "ok\xFF", 257},
      {"five-byte value above UTF-16", "\xF8\x88\x80\x80\x80", 257},
      {"four-byte value above 0x10FFFF", "\xF4\x90\x80\x80", 257},
      {"six-byte", "\xFD\xBF\xBF\xBF\xBF\xBF", 257},
      {"overlong slash", "\xC0\xAF", 257},
      {"overlong five-byte A", "\xF8\x80\x80\x81\x81", 257},
      {"encoded surrogate", "\xED\xA0\x80", 257},
      {"ASCII after a lead", "\xC3\x41", 257},
      {"lead swallowing two ASCII bytes", "ab\xE2\x1C\x3F" "cd", 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    u32 size = 77;
    EXPECT_EQ(UTF8StrToUCS2Str(nullptr, &size, c.bytes.c_str()), c.status);
    expect_utf8_to_ucs2_matches_reference(c.bytes);
  }
  u16 out[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  u32 size = sizeof out;
  EXPECT_EQ(UTF8StrToUCS2Str(out, &size, "\xC3\x41"), 257);
  // Reuses size without resetting it, which works only if the failed call above left it at 8.
  EXPECT_EQ(UTF8StrToUCS2Str(out, &size, "\xC0\xAF"), 257);
  EXPECT_EQ(size, sizeof out);
}

TEST(UnicodeStrings, TruncatedUtf8InExactBlocksStaysInBounds) {
  for (const char* text : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xFC\x84\x80\x80\x80", "abcdefg\xE2"}) {
    // The block ends with the NUL, so a reader that trusts the lead byte's length leaves the
    // block: after "abcdefg" the E2 promises two more bytes and only the NUL is there. A memory
    // checker such as AddressSanitizer is needed to see the stray read; without one only the
    // status is tested.
    size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> block(new char[n]);
    std::memcpy(block.get(), text, n);
    u32 size = 0;
    EXPECT_EQ(UTF8StrToUCS2Str(nullptr, &size, block.get()), 257);
    u16 out[32];
    size = sizeof out;
    EXPECT_EQ(UTF8StrToUCS2Str(out, &size, block.get()), 257);
  }
}

TEST(UnicodeStrings, EveryUnitOutsideTheSurrogatesRoundTrips) {
  // Starts at 1 because a zero unit would end the string.
  for (u32 unit = 1; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    u16 in[2] = {static_cast<u16>(unit), 0};
    char utf8[8];
    u32 size = sizeof utf8;
    ASSERT_EQ(UCS2StrToUTF8Str(utf8, &size, in), 0) << unit;
    u16 back[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    u32 usize = sizeof back;
    ASSERT_EQ(UTF8StrToUCS2Str(back, &usize, utf8), 0) << unit;
    ASSERT_EQ(usize, 4u);
    ASSERT_EQ(back[0], unit);
    ASSERT_EQ(back[1], 0);
  }
}

TEST(UnicodeStrings, EverySurrogatePairRoundTrips) {
  for (u32 high = 0xD800; high <= 0xDBFF; ++high) {
    // Highs divisible by 8 meet all 1024 lows. The others step by 63 and meet 17 lows, DC00 to
    // DFF0, which keeps the run short while still using each high.
    for (u32 low = 0xDC00; low <= 0xDFFF; low += (high & 7) == 0 ? 1 : 0x3F) {
      u16 in[3] = {static_cast<u16>(high), static_cast<u16>(low), 0};
      char utf8[8];
      u32 size = sizeof utf8;
      ASSERT_EQ(UCS2StrToUTF8Str(utf8, &size, in), 0);
      ASSERT_EQ(size, 5u);
      u16 back[3];
      u32 usize = sizeof back;
      ASSERT_EQ(UTF8StrToUCS2Str(back, &usize, utf8), 0);
      ASSERT_EQ(back[0], high);
      ASSERT_EQ(back[1], low);
    }
  }
}

// Random UCS-2 text drawn from ASCII, two- and three-byte ranges, valid pairs
// and, when allowed, lone surrogates.
std::vector<u16> random_ucs2(std::mt19937& rng, size_t length, bool loneSurrogates) {
  std::vector<u16> out;
  while (out.size() < length) {
    switch (rng() % (loneSurrogates ? 6 : 5)) {
      case 0:
      case 1:
        out.push_back(static_cast<u16>(1 + rng() % 0x7F));
        break;
      case 2:
        out.push_back(static_cast<u16>(0x80 + rng() % 0x780));
        break;
      case 3: {
        u16 u = static_cast<u16>(0x800 + rng() % 0xF800);
        // Surrogates drawn here are swapped for a fixed ideograph, so that the valid mode stays
        // valid.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0x4E2D;
        out.push_back(u);
        break;
      }
      case 4:
        out.push_back(static_cast<u16>(0xD800 + rng() % 0x400));
        out.push_back(static_cast<u16>(0xDC00 + rng() % 0x400));
        break;
      default:
        // Neighbouring draws may happen to form a valid pair, so callers cannot assume that the
        // text is malformed.
        out.push_back(static_cast<u16>(0xD800 + rng() % 0x800));
        break;
    }
  }
  out.push_back(0);
  return out;
}

TEST(UnicodeStrings, RandomValidTextRoundTrips) {
  // A fixed seed with plain rng() % n gives the same texts on each run, so a failure can be
  // repeated.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 2000; ++round) {
    auto in = random_ucs2(rng, rng() % 64, false);
    u32 size = 0;
    ASSERT_EQ(UCS2StrToUTF8Str(nullptr, &size, in.data()), 0);
    std::vector<char> utf8(size);
    ASSERT_EQ(UCS2StrToUTF8Str(utf8.data(), &size, in.data()), 0);
    u32 usize = 0;
    ASSERT_EQ(UTF8StrToUCS2Str(nullptr, &usize, utf8.data()), 0);
    // in.size() already counts the zero unit, so this is the exact size, and the call below reuses
    // it as its capacity.
    ASSERT_EQ(usize, 2 * in.size());
    std::vector<u16> back(in.size());
    ASSERT_EQ(UTF8StrToUCS2Str(back.data(), &usize, utf8.data()), 0);
    ASSERT_EQ(back, in);
  }
}

TEST(UnicodeStrings, RandomUcs2MatchesTheCharacterWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    // Each text is converted at every capacity, so the cost grows with the square of the length;
    // hence short texts.
    auto in = random_ucs2(rng, rng() % 24, true);
    SCOPED_TRACE(hex_bytes(in.data(), in.size() * 2));
    expect_ucs2_to_utf8_matches_reference(in);
  }
}

TEST(UnicodeStrings, RandomUtf8MatchesTheCharacterWalk) {
  // Bytes from every class: ASCII, continuations, each lead length, FE/FF.
  const u8 alphabet[] = {'a', 'Z', 0x7F, 0x80, 0xBF, 0xA9, 0xC3, 0xC0, 0xE2, 0xED,
                         0xF0, 0xF4, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  std::mt19937 rng(11);
  for (int round = 0; round < 600; ++round) {
    std::string s;
    size_t length = rng() % 20;
    for (size_t i = 0; i < length; ++i) {
      // Mostly continuation bytes after a lead so that long forms complete.
      s += static_cast<char>(rng() % 3 == 0 ? alphabet[rng() % sizeof alphabet] : 0x80 | (rng() % 0x40));
    }
    SCOPED_TRACE(hex_bytes(s.data(), s.size()));
    expect_utf8_to_ucs2_matches_reference(s);
  }
}

// Runs of characters of one kind, as real text has them, so that the
// converters' run-at-a-time paths meet every kind of neighbour and every
// alignment; occasionally a malformed piece.
std::vector<u16> random_runs_ucs2(std::mt19937& rng, size_t length) {
  std::vector<u16> out;
  while (out.size() < length) {
    u32 kind = rng() % 7;
    u32 run = 1 + rng() % 9;
    for (u32 r = 0; r < run; ++r) {
      switch (kind) {
        case 0: out.push_back(static_cast<u16>(0x20 + rng() % 0x5F)); break;
        case 1: out.push_back(static_cast<u16>(0x80 + rng() % 0x780)); break;
        case 2: out.push_back(static_cast<u16>(0x4E00 + rng() % 0x5000)); break;
        case 3: out.push_back(static_cast<u16>(0xE000 + rng() % 0x2000)); break;
        case 4:
          out.push_back(static_cast<u16>(0xD800 + rng() % 0x400));
          out.push_back(static_cast<u16>(0xDC00 + rng() % 0x400));
          break;
        // Mixes one- and two-byte characters within a single run.
        case 5: out.push_back(static_cast<u16>(rng() % 2 ? 0x41 : 0x416)); break;
        default:
          if (rng() % 8 == 0) out.push_back(static_cast<u16>(0xD800 + rng() % 0x800));  // lone
          break;
      }
    }
  }
  out.push_back(0);
  return out;
}

TEST(UnicodeStrings, RandomRunsMatchTheCharacterWalkBothWays) {
  std::mt19937 rng(99);
  for (int round = 0; round < 250; ++round) {
    auto in = random_runs_ucs2(rng, 8 + rng() % 40);
    SCOPED_TRACE(hex_bytes(in.data(), in.size() * 2));
    expect_ucs2_to_utf8_matches_reference(in);
    // The UTF-8 side: the valid prefix converted, then with one byte spoiled.
    std::vector<u16> valid;
    // Drops lone surrogates and keeps everything else, later text included: 41 D83D 42 D83D DE00
    // becomes 41 42 D83D DE00. Stopping before the terminator keeps in[i + 1] within the vector.
    for (size_t i = 0; i + 1 < in.size(); ++i) {
      u16 u = in[i];
      bool pair = u >= 0xD800 && u <= 0xDBFF && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
      if (pair) {
        valid.push_back(u);
        // Steps over the low half, which would otherwise be taken for a lone one on the next turn.
        valid.push_back(in[++i]);
      } else if (u < 0xD800 || u > 0xDFFF) {
        valid.push_back(u);
      }
    }
    valid.push_back(0);
    u32 size = 0;
    ASSERT_EQ(UCS2StrToUTF8Str(nullptr, &size, valid.data()), 0);
    std::vector<char> utf8(size);
    ASSERT_EQ(UCS2StrToUTF8Str(utf8.data(), &size, valid.data()), 0);
    std::string text(utf8.data());
    expect_utf8_to_ucs2_matches_reference(text);
    // Text made only of lone surrogates is empty by now, and the modulo below would divide by
    // zero.
    if (!text.empty()) {
      static const u8 spoilers[] = {0x80, 0xBF, 0xC3, 0xE2, 0xF0, 0xF4, 0xF8, 0xFC, 0xFE, 0xFF, 0x41};
      // The new byte may equal the old one or leave the text valid, so no status is assumed and
      // the reference decides.
      text[rng() % text.size()] = static_cast<char>(spoilers[rng() % sizeof spoilers]);
      expect_utf8_to_ucs2_matches_reference(text);
    }
  }
}

TEST(UnicodeStrings, LongMixedTextCrossesTheAsciiFastPath) {
  // Runs of ASCII of every length next to multibyte characters, at every
  // alignment, against the character walk.
  std::u16string text;
  for (int run = 0; run < 12; ++run) {
    // Runs of 0 to 11 letters make 66 in all. With six two-byte characters and six groups of seven
    // bytes, the UTF-8 form takes 120 bytes and the NUL.
    text.append(run, u'x');
    text += run % 2 ? u"\u00e9" : u"\u4e2d\U0001F600";
  }
  auto in = ustr(text);
  expect_ucs2_to_utf8_matches_reference(in);
  u32 size = 0;
  ASSERT_EQ(UCS2StrToUTF8Str(nullptr, &size, in.data()), 0);
  std::vector<char> utf8(size);
  ASSERT_EQ(UCS2StrToUTF8Str(utf8.data(), &size, in.data()), 0);
  expect_utf8_to_ucs2_matches_reference(utf8.data());
}

}  // namespace

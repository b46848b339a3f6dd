/*
 * Tests two ways of making binary data and UCS-2 text readable: a hex dump with 16 bytes to a
 * line, and an escaped form of a string. The dump is available as a newly allocated text or
 * appended to a growing UTF-8 or UCS-2 string, which must have a buffer already. Each line is 81
 * characters whatever it holds, so the tests find a line or a column by arithmetic. Later tests
 * make chosen allocations fail and expect an error status or a null text, never a partial dump
 * reported as complete.
 */
#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/unicode_text.h"

namespace {

using ktr::testkit::GuardedBuffer;
using ktr::testkit::units_of;

// Size goes in as the number of bytes and comes back as the size of the text with its NUL. The
// text belongs to the caller, so it is copied and then released with SMFreeMem.
std::string dump_of(const std::vector<u8>& bytes, u32 base) {
  u32 size = static_cast<u32>(bytes.size());
  char* text = BinaryToUTF8HexDump(bytes.data(), &size, base);
  if (!text) return "<null>";
  std::string out(text);
  EXPECT_EQ(size, out.size() + 1);
  SMFreeMem(text);
  return out;
}

TEST(HexDump, FiveBytesMakeOneLine) {
  std::string line = dump_of({0x41, 0x42, 0x43, 0x0A, 0xFF}, 0x100);
  // 12 columns of offset, 50 of hex, 16 of characters, one blank and CR LF.
  ASSERT_EQ(line.size(), 81u);
  // Column by column: the bytes, blanks up to column 61 (no colons before the
  // missing bytes 8 and 12), the characters, blanks, CR LF.
  std::string expected(81, ' ');
  expected.replace(0, 12, "0x00000100: ");
  expected.replace(12, 14, "41 42 43 0A:FF");
  expected.replace(62, 5, "ABC..");
  expected.replace(79, 2, "\r\n");
  EXPECT_EQ(line, expected);
}

// Byte i stands at column 12 + 3 * i. The colon belongs to the byte after it, so four bytes show
// none and five show one.
TEST(HexDump, ShortLinesShowOnlyTheirGroups) {
  struct Case {
    u32 count;
    const char* bytes;  // columns 12 to 61
  } cases[] = {
      {1, "00                                                "},
      {4, "00 01 02 03                                       "},
      {5, "00 01 02 03:04                                    "},
      {9, "00 01 02 03:04 05 06 07:08                        "},
      {15, "00 01 02 03:04 05 06 07:08 09 0A 0B:0C 0D 0E      "},
  };
  std::vector<u8> bytes(16);
  for (u32 i = 0; i < 16; ++i) bytes[i] = static_cast<u8>(i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::string line = dump_of(std::vector<u8>(bytes.begin(), bytes.begin() + c.count), 0);
    ASSERT_EQ(line.size(), 81u);
    EXPECT_EQ(line.substr(12, 50), c.bytes);
    // Values 0 to 15 are all control characters, so each shows as a dot and the rest of the 16
    // columns stays blank.
    EXPECT_EQ(line.substr(62, 16), std::string(c.count, '.') + std::string(16 - c.count, ' '));
  }
}

TEST(HexDump, FullLinesAndOffsets) {
  std::vector<u8> bytes(33);
  // The values run from 0x60 to 0x80, covering the end of the printable range, and 33 bytes leave
  // a single one for the third line.
  for (u32 i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(0x60 + i);
  std::string dump = dump_of(bytes, 0xFFFFFFF0u);
  ASSERT_EQ(dump.size(), 3u * 81);
  EXPECT_EQ(dump.substr(0, 81),
            "0xFFFFFFF0: 60 61 62 63:64 65 66 67:68 69 6A 6B:6C 6D 6E 6F   `abcdefghijklmno \r\n");
  // 0x7B to 0x7E are not shown; the offset wraps like the address it stands for.
  EXPECT_EQ(dump.substr(81, 81),
            "0x00000000: 70 71 72 73:74 75 76 77:78 79 7A 7B:7C 7D 7E 7F   pqrstuvwxyz..... \r\n");
  // 0xFFFFFFF0 plus 32 wraps to 0x10 in 32 bits.
  EXPECT_EQ(dump.substr(162, 16), "0x00000010: 80  ");
  EXPECT_EQ(dump[162 + 62], '.');
}

TEST(HexDump, NothingToDump) {
  EXPECT_EQ(dump_of({}, 0), "");
  u32 size = 4;
  // Null data counts as no bytes even with a size of 4, and gives an empty text to be freed like
  // any other. Only the null size pointer gives a null result.
  char* text = BinaryToUTF8HexDump(nullptr, &size, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(size, 1u);
  SMFreeMem(text);
  EXPECT_EQ(BinaryToUTF8HexDump(nullptr, nullptr, 0), nullptr);

  SSUTF8Str s{};
  ASSERT_NE(SSUTF8StrAlloc(&s, 8), nullptr);
  u8 byte = 1;
  EXPECT_EQ(BufToSSUTF8Str(&s, &byte, 0, 0), 0);
  EXPECT_EQ(BufToSSUTF8Str(&s, nullptr, 5, 0), 0);
  EXPECT_EQ(s.length, 0u);
  SSUTF8StrFree(&s);
  // Freeing took the buffer away, and appending does not create one.
  EXPECT_EQ(BufToSSUTF8Str(&s, &byte, 1, 0), -1);  // no buffer to append to
}

TEST(HexDump, AppendsAfterExistingText) {
  SSUTF8Str s{};
  // Room for 4 is less than the text that follows, so both appends have to grow the string.
  ASSERT_NE(SSUTF8StrAlloc(&s, 4), nullptr);
  SSUTF8StrNCatUTF8Str(&s, "data:", 0);
  u8 bytes[17] = {};
  ASSERT_EQ(BufToSSUTF8Str(&s, bytes, sizeof bytes, 0), 0);
  // Seventeen bytes need two lines; the second starts 81 characters after the first and carries
  // offset 0x10.
  EXPECT_EQ(s.length, 5u + 2 * 81);
  EXPECT_EQ(std::string(s.pStr, 5), "data:");
  EXPECT_EQ(std::string(s.pStr + 5 + 81, 14), "0x00000010: 00");
  SSUTF8StrFree(&s);
}

TEST(HexDump, IntoUcs2String) {
  SSUCS2Str s{};
  ASSERT_NE(SSUCS2StrAlloc(&s, 2), nullptr);
  u8 bytes[] = {'h', 'i'};
  ASSERT_EQ(BufToSSUCS2Str(&s, bytes, 2, 0x20), 0);
  ASSERT_EQ(s.length, 81u);
  std::u16string text(s.pStr, s.pStr + s.length);
  EXPECT_EQ(text.substr(0, 17), u"0x00000020: 68 69");
  EXPECT_EQ(text.substr(62, 3), u"hi ");
  EXPECT_EQ(text.substr(79), u"\r\n");
  SSUCS2StrFree(&s);
  EXPECT_EQ(BufToSSUCS2Str(&s, bytes, 2, 0), -1);  // no buffer
}

TEST(HexDump, OutOfMemoryIsReportedNotHidden) {
  std::vector<u8> bytes(4, 0x41);
  std::vector<u8> big(400, 0x42);      // 25 lines: 2025 bytes, within the first 2048
  std::vector<u8> bigger(1000, 0x43);  // 63 lines: the temporary dump grows
  u32 calls = ktr::test::sweep_allocation_failures(
      [&] {
        SSUCS2Str s{};
        // A failure of the string's own allocation is not the subject, and there would be nothing
        // to append to.
        if (!SSUCS2StrAlloc(&s, 2)) return;
        s32 st = BufToSSUCS2Str(&s, bigger.data(), static_cast<u32>(bigger.size()), 0);
        // Either the whole dump arrived or the failure was reported.
        if (st == 0) EXPECT_EQ(s.length, 63u * 81);
        else EXPECT_TRUE(st == -1 || st == 272) << st;
        SSUCS2StrFree(&s);
      },
      [](u32) {});
  EXPECT_GE(calls, 4u);  // string, temporary dump, its growth, the UCS-2 growth
  SSUCS2Str s{};
  ASSERT_NE(SSUCS2StrAlloc(&s, 2), nullptr);
  // Counting starts at this call, so the string allocated above is not included and number 1 falls
  // inside BufToSSUCS2Str.
  ktr::test::fail_nth_allocation(1);  // the temporary dump
  EXPECT_EQ(BufToSSUCS2Str(&s, bytes.data(), 4, 0), 272);
  ktr::test::fail_nth_allocation(2);  // the UCS-2 string cannot grow
  EXPECT_EQ(BufToSSUCS2Str(&s, bytes.data(), 4, 0), -1);
  // Zero turns the failures off again, without which the allocations below could fail too.
  ktr::test::fail_nth_allocation(0);
  // Neither failed call left part of a dump in the string.
  EXPECT_EQ(s.length, 0u);
  SSUCS2StrFree(&s);

  SSUTF8Str u8s{};
  ASSERT_NE(SSUTF8StrAlloc(&u8s, 16), nullptr);
  // 2025 bytes of dump cannot fit in a string allocated for 16, so a growth is certain.
  ktr::test::fail_nth_allocation(1);  // the first growth
  EXPECT_EQ(BufToSSUTF8Str(&u8s, big.data(), static_cast<u32>(big.size()), 0), -1);
  ktr::test::fail_nth_allocation(0);
  SSUTF8StrFree(&u8s);

  ktr::test::sweep_allocation_failures(
      [&] {
        u32 size = static_cast<u32>(big.size());
        char* text = BinaryToUTF8HexDump(big.data(), &size, 0);
        if (text) {
          EXPECT_EQ(size, 25u * 81 + 1);
          SMFreeMem(text);
        } else {
          // On failure the size keeps the byte count that went in; on success it becomes 2026, the
          // 25 lines and the NUL.
          EXPECT_EQ(size, big.size());
        }
      },
      [](u32) {});
}

struct EscapeCase {
  std::vector<u16> units;
  const char* text;
};

TEST(Ucs2Escape, EscapesControlsBackslashesAndNonAscii) {
  const EscapeCase cases[] = {
      {units_of({'a', '\t', 'b', 0xE9}), "a\\tb\\u00e9"},
      {units_of({'\n', '\r', '\\', '"'}), "\\n\\r\\\\\""},
      {units_of({0x1F, 0x20, 0x7E, 0x7F, 0x80}), "\\u001f ~\x7f\\u0080"},
      {units_of({0xD83D, 0xDE00, 0xFFFF}), "\\ud83d\\ude00\\uffff"},
      {units_of({0x0B, 0x0C}), "\\u000b\\u000c"},
      {units_of({}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    u32 size = 0;
    EXPECT_EQ(UCS2ToEscape(nullptr, &size, c.units.data()), 16);  // a size of 0 is too small
    ASSERT_EQ(size, std::strlen(c.text) + 1);
    GuardedBuffer buf(size);
    EXPECT_EQ(UCS2ToEscape(buf.data(), &size, c.units.data()), 0);
    EXPECT_STREQ(buf.data(), c.text);
    EXPECT_TRUE(buf.guards_intact());
  }
}

TEST(Ucs2Escape, SizeProtocol) {
  auto units = units_of({'a', '\t', 'b', 0xE9});
  u32 size = 11;
  // Without a buffer the size is still compared: 11 is exactly enough for the ten characters and
  // the NUL, so the query returns 0 and not 16.
  EXPECT_EQ(UCS2ToEscape(nullptr, &size, units.data()), 0);
  EXPECT_EQ(size, 11u);
  GuardedBuffer small(10);
  size = 10;
  EXPECT_EQ(UCS2ToEscape(small.data(), &size, units.data()), 16);
  EXPECT_EQ(size, 11u);  // the needed size is stored
  EXPECT_TRUE(small.guards_intact());
  // The first byte still holds the filler, so a refused call writes nothing at all.
  EXPECT_EQ(small.data()[0], static_cast<char>(GuardedBuffer::kFill));
  char big[32];
  // With no size pointer there is no check of the room, so the caller must provide enough.
  EXPECT_EQ(UCS2ToEscape(big, nullptr, units.data()), 0);
  EXPECT_STREQ(big, "a\\tb\\u00e9");
  EXPECT_EQ(UCS2ToEscape(big, &size, nullptr), 2);
}

TEST(Ucs2Escape, LongTextGrowsAndOutOfMemoryGivesMinusOne) {
  // Each unit becomes six characters, and the NUL makes the size 18001.
  std::vector<u16> units(3000, 0x4E2D);  // 18000 bytes of escapes
  units.push_back(0);
  u32 size = 0;
  EXPECT_EQ(UCS2ToEscape(nullptr, &size, units.data()), 16);
  EXPECT_EQ(size, 18001u);
  u32 calls = ktr::test::sweep_allocation_failures(
      [&] {
        std::vector<char> out(18001);
        u32 sz = 18001;
        // An exact buffer is passed each time, so lack of room cannot be the cause when the status
        // is not 0.
        s32 st = UCS2ToEscape(out.data(), &sz, units.data());
        if (st == 0) EXPECT_EQ(std::string(out.data(), 12), "\\u4e2d\\u4e2d");
        else EXPECT_EQ(st, -1);
      },
      [](u32) {});
  EXPECT_GE(calls, 2u);
}

}  // namespace

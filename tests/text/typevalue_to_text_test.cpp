/*
 * Checks the writing direction of XLTTypeValueToUTF8: the exact text of each type code and flag,
 * the size it reports and the arguments it refuses. The size argument goes in as the room in the
 * buffer and comes back as the bytes used, or as the bytes needed when the status is 16; both
 * count the NUL. Codes of fixed width name their room from the code, while codes of variable
 * length must build the text to know it, so the two groups have separate tests. Guarded buffers
 * show that a refused call writes nothing and an accepted one stays inside its room. The IPv4 code
 * needs IPSuptAttach first, so the tests that use it call that before anything else.
 */
#include <ktrbas/support/network.h>
#include <ktrbas/text/typevalue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

// The raw bytes of a typed value.
template <typename T>
std::vector<u8> bytes_of(T v) {
  // Copying to bytes lets values of different types share one table; they keep the byte order of
  // the host, as the function under test expects.
  std::vector<u8> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

u32 ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
  const u8 octets[4] = {u8(a), u8(b), u8(c), u8(d)};
  u32 v;
  std::memcpy(&v, octets, 4);
  return v;
}

// One value, the code that formats it and the exact text expected, without its NUL. A case with
// emptyValue still holds a byte in value, because the data pointer of an empty vector may be null
// and a null value is refused with 271.
struct TextCase {
  const char* label;
  std::vector<u8> value;
  u32 type;
  std::string text;
  bool emptyValue = false;  // a value size of 0
};

std::vector<TextCase> text_cases() {
  const std::u16string e_acute = u"\u00e9";
  // Four bytes: the one unit of the letter and its terminator.
  std::vector<u8> ucs2(reinterpret_cast<const u8*>(e_acute.c_str()),
                       reinterpret_cast<const u8*>(e_acute.c_str()) + 4);
  std::vector<u8> hundred(100);
  for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = u8(i);
  // The text expected when code 16 is given a hundred bytes: 126 digits for bytes 0 to 62, ending
  // in "3E".
  std::string hex63;
  for (size_t i = 0; i < 63; ++i) {
    static const char d[] = "0123456789ABCDEF";
    hex63 += d[i >> 4];
    hex63 += d[i & 15];
  }
  // Flags are whole values in the second byte, not bits to combine: 0x300 is decimal although it
  // equals 0x100 | 0x200, and 0x600 falls back to plain. Narrow signed values are widened with
  // their sign before formatting, so an s8 of -1 in binary gives 32 ones and in hex 0xffffffff.
  // Zero in hex has no "0x" prefix, just as the # flag of printf leaves it out.
  return {
      {"booln 1", bytes_of<booln>(1), 0, "true"},
      {"booln 0", bytes_of<booln>(0), 0, "false"},
      {"booln 2", bytes_of<booln>(2), 0, "false"},
      {"s8 min", bytes_of<s8>(-128), 1, "-128"},
      {"s8 max", bytes_of<s8>(127), 1, "127"},
      {"s8 -1 octal", bytes_of<s8>(-1), 0x201, "37777777777"},
      {"s8 -1 hex", bytes_of<s8>(-1), 0x401, "0xffffffff"},
      {"s8 -1 binary", bytes_of<s8>(-1), 0x101, std::string(32, '1')},
      {"s16 min", bytes_of<s16>(-32768), 2, "-32768"},
      {"s32 min", bytes_of<s32>(std::numeric_limits<s32>::min()), 3, "-2147483648"},
      {"s32 decimal flag", bytes_of<s32>(-42), 0x303, "-42"},
      {"s32 unknown flag is plain", bytes_of<s32>(-42), 0x703, "-42"},
      {"s64 min", bytes_of<s64>(std::numeric_limits<s64>::min()), 4, "-9223372036854775808"},
      {"s64 hex flag stays decimal", bytes_of<s64>(-1), 0x404, "-1"},
      {"u8 max", bytes_of<u8>(255), 5, "255"},
      {"u8 hex", bytes_of<u8>(255), 0x405, "0xff"},
      {"u16 max", bytes_of<u16>(65535), 6, "65535"},
      {"u32 4096 hex", bytes_of<u32>(4096), 0x407, "0x1000"},
      {"u32 4096 octal", bytes_of<u32>(4096), 0x207, "10000"},
      {"u32 4096 binary", bytes_of<u32>(4096), 0x107, "1000000000000"},
      {"u32 0 hex has no prefix", bytes_of<u32>(0), 0x407, "0"},
      {"u32 0 binary", bytes_of<u32>(0), 0x107, "0"},
      {"u32 max", bytes_of<u32>(0xFFFFFFFFu), 7, "4294967295"},
      {"u32 combined flags are plain", bytes_of<u32>(4096), 0x607, "4096"},
      {"u64 max", bytes_of<u64>(~u64{0}), 8, "18446744073709551615"},
      {"d64 rounds to three places", bytes_of<d64>(1.23456), 9, "1.235"},
      {"d64 negative", bytes_of<d64>(-2.5), 9, "-2.500"},
      {"langid ko", bytes_of<u32>(0x812), 10, "ko"},
      {"langid unknown", bytes_of<u32>(0x412), 10, "en_US"},
      {"bytes hex", {0x01, 0xFF}, 12, "01FF"},
      {"bytes hex list", {0x01, 0xFF}, 0x40C, "0x01,0xFF"},
      {"bytes octal flag is plain", {0x01, 0xFF}, 0x20C, "01FF"},
      {"astring", {'a', 'b', 'c', 0}, 13, "abc"},
      {"astring stops at its NUL", {'a', 0, 'c', 0}, 13, "a"},
      {"astring without NUL", {'a', 'b', 'c'}, 13, "abc"},
      {"ustring", ucs2, 14, "\xC3\xA9"},
      {"ipv4", bytes_of<u32>(ipv4(10, 1, 2, 3)), 15, "10.1.2.3"},
      {"hex bytes", {0xAB, 0x01}, 16, "AB01"},
      {"hex bytes stop at 63", hundred, 16, hex63},
      {"hex bytes none", {0}, 16, "", true},
  };
}

TEST(TypeValueToText, TextsOfEveryCode) {
  ASSERT_EQ(IPSuptAttach(), TRUE);  // for the IPv4 code
  for (const TextCase& c : text_cases()) {
    SCOPED_TRACE(c.label);
    const u32 valueSize = c.emptyValue ? 0 : static_cast<u32>(c.value.size());
    // 400 bytes are well beyond the longest text in the table, 126 digits and the NUL, so room
    // never decides a result here.
    GuardedBuffer<char> text(400, "");
    u32 size = 400;
    ASSERT_EQ(XLTTypeValueToUTF8(c.value.data(), valueSize, text.data(), &size, c.type), 0);
    EXPECT_EQ(text.text(), c.text);
    EXPECT_EQ(size, c.text.size() + 1);
    EXPECT_TRUE(text.guards_intact());
  }
}

TEST(TypeValueToText, TimeIsTheLocalCtimeText) {
  for (s32 when : {0, 86399, 1700000000, std::numeric_limits<s32>::max()}) {
    // ctime_r takes a time_t, which may be wider than the s32 that code 11 reads, hence the
    // separate copy.
    time_t t = when;
    char expected[32];
    ASSERT_NE(ctime_r(&t, expected), nullptr);
    // ctime_r ends its text with a newline, which code 11 does not write. Both sides use the local
    // time zone, so the comparison holds wherever the test runs.
    expected[std::strcspn(expected, "\n")] = '\0';
    char text[64];
    u32 size = sizeof text;
    ASSERT_EQ(XLTTypeValueToUTF8(&when, 4, text, &size, 11), 0);
    EXPECT_STREQ(text, expected);
    EXPECT_EQ(size, std::strlen(expected) + 1);
  }
  // Times before 1970 are refused with -1, not with the 16 that stands for a short buffer.
  s32 before1970 = -1;
  char text[64];
  u32 size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(&before1970, 4, text, &size, 11), -1);
}

TEST(TypeValueToText, HexDumpOfBytes) {
  const u8 bytes[] = {0x41, 0x42, 0x43, 0x0A, 0xFF};
  u32 size = 0;
  // A null buffer turns the call into a size query: status 16 with the needed size stored, ready
  // for the second call.
  ASSERT_EQ(XLTTypeValueToUTF8(bytes, sizeof bytes, nullptr, &size, 0x10C), 16);
  EXPECT_EQ(size, 82u);  // one line of 81 characters
  std::vector<char> text(size);
  ASSERT_EQ(XLTTypeValueToUTF8(bytes, sizeof bytes, text.data(), &size, 0x10C), 0);
  EXPECT_EQ(size, 82u);
  // The offset and its blank take 12 characters and the five bytes 14 more. A colon replaces the
  // blank after the fourth byte.
  EXPECT_EQ(std::string(text.data()).substr(0, 26), "0x00000000: 41 42 43 0A:FF");
}

// The room each fixed-size code asks for, known before formatting.
struct RoomCase {
  // The room counts the NUL and is an upper bound for the code, not the length of this value's
  // text: an s8 of 1 asks for 17 bytes and then uses 2. For booln it does follow the value, 5 for
  // "true" and 6 for "false".
  const char* label;
  std::vector<u8> value;
  u32 type;
  u32 room;
};

TEST(TypeValueToText, FixedCodesAskForTheirRoomFirst) {
  const RoomCase cases[] = {
      {"booln 1", bytes_of<booln>(1), 0, 5},
      {"booln 2", bytes_of<booln>(2), 0, 6},
      {"s8", bytes_of<s8>(1), 1, 17},
      {"s16", bytes_of<s16>(1), 2, 17},
      {"s32", bytes_of<s32>(1), 3, 17},
      {"s32 binary", bytes_of<s32>(1), 0x103, 33},
      {"s64", bytes_of<s64>(1), 4, 33},
      {"u8", bytes_of<u8>(1), 5, 16},
      {"u16", bytes_of<u16>(1), 6, 16},
      {"u32", bytes_of<u32>(1), 7, 16},
      {"u32 binary", bytes_of<u32>(1), 0x107, 33},
      {"u64", bytes_of<u64>(1), 8, 32},
      {"d64", bytes_of<d64>(1.0), 9, 32},
      {"langid", bytes_of<u32>(0x409), 10, 16},
      {"time", bytes_of<s32>(0), 11, 64},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.label);
    // No buffer: the room, and 16.
    u32 size = 1000;
    // The incoming size of 1000 is ignored without a buffer, so a query gives 16 however large it
    // is. The value size of 0 stands for the type's own.
    EXPECT_EQ(XLTTypeValueToUTF8(c.value.data(), 0, nullptr, &size, c.type), 16);
    EXPECT_EQ(size, c.room);
    // One byte short: nothing written.
    GuardedBuffer<char> shortText(c.room - 1, "");
    size = c.room - 1;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value.data(), 0, shortText.data(), &size, c.type), 16);
    EXPECT_EQ(size, c.room);
    EXPECT_TRUE(shortText.untouched());
    // Exactly the room always suffices, whatever the value.
    GuardedBuffer<char> exact(c.room, "");
    size = c.room;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value.data(), 0, exact.data(), &size, c.type), 0);
    // On success the size shrinks from the room asked for to what the text really took.
    EXPECT_EQ(size, exact.text().size() + 1);
    EXPECT_TRUE(exact.guards_intact());
  }
}

// Takes the values with the longest texts to prove the rooms are large enough. The binary rows
// leave nothing to spare, 32 digits and the NUL in 33 bytes; the smallest s64 takes 20 characters
// and a NUL out of 33.
TEST(TypeValueToText, WidestValuesFitTheirRoom) {
  struct {
    std::vector<u8> value;
    u32 type;
    u32 room;
  } cases[] = {
      {bytes_of<s32>(std::numeric_limits<s32>::min()), 3, 17},
      {bytes_of<s32>(std::numeric_limits<s32>::min()), 0x203, 17},
      {bytes_of<s32>(-1), 0x403, 17},
      {bytes_of<s32>(-1), 0x103, 33},
      {bytes_of<u32>(0xFFFFFFFFu), 0x207, 16},
      {bytes_of<u32>(0xFFFFFFFFu), 0x107, 33},
      {bytes_of<s64>(std::numeric_limits<s64>::min()), 4, 33},
      {bytes_of<u64>(~u64{0}), 8, 32},
      {bytes_of<booln>(0), 0, 6},
  };
  for (const auto& c : cases) {
    GuardedBuffer<char> text(c.room, "");
    u32 size = c.room;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value.data(), 0, text.data(), &size, c.type), 0) << c.type;
    EXPECT_TRUE(text.guards_intact()) << c.type;
  }
}

TEST(TypeValueToText, LargeDoublesAskForTheirWholeText) {
  // "%.3f" of 1e300 is 301 digits and ".000": more than the usual 32 bytes.
  const d64 big = 1e300;
  // 32 is the room code 9 asks for with ordinary values, so this size is refused only because of
  // the text's real length: 301 digits, four characters of fraction and the NUL make 306.
  u32 size = 32;
  char small[32];
  EXPECT_EQ(XLTTypeValueToUTF8(&big, 8, small, &size, 9), 16);
  EXPECT_EQ(size, 306u);
  std::vector<char> text(size);
  EXPECT_EQ(XLTTypeValueToUTF8(&big, 8, text.data(), &size, 9), 0);
  EXPECT_EQ(size, 306u);
  EXPECT_EQ(std::string(text.data()).substr(0, 4), "1000");
  EXPECT_EQ(std::string(text.data()).substr(301), ".000");
}

TEST(TypeValueToText, SizedCodesMakeTheTextFirst) {
  ASSERT_EQ(IPSuptAttach(), TRUE);  // for the IPv4 code
  const u8 bytes[] = {0x01, 0xFF};
  struct {
    const char* label;
    const void* value;
    u32 valueSize;
    u32 type;
    u32 needed;
  } cases[] = {
      {"hex list", bytes, 2, 0x40C, 10},
      {"hex", bytes, 2, 12, 5},
      {"astring", "abc", 4, 13, 4},
      {"astring with room to spare", "abc\0\0\0", 7, 13, 7},
      {"ustring", u"ab", 0, 14, 3},
      {"ipv4", "\x7F\0\0\x01", 4, 15, 10},
      {"hex bytes", bytes, 2, 16, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    u32 size = 0;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value, c.valueSize, nullptr, &size, c.type), 16);
    EXPECT_EQ(size, c.needed);
    GuardedBuffer<char> shortText(c.needed - 1, "");
    size = c.needed - 1;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value, c.valueSize, shortText.data(), &size, c.type), 16);
    EXPECT_EQ(size, c.needed);
    EXPECT_TRUE(shortText.untouched());
    GuardedBuffer<char> exact(c.needed, "");
    size = c.needed;
    EXPECT_EQ(XLTTypeValueToUTF8(c.value, c.valueSize, exact.data(), &size, c.type), 0);
    // Measured from the text and not from needed, because the two differ for the string with room
    // to spare.
    EXPECT_EQ(size, exact.text().size() + 1);
    EXPECT_TRUE(exact.guards_intact());
  }
}

TEST(TypeValueToText, RefusedArguments) {
  const u32 value = 7;
  char text[64];
  u32 size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(nullptr, 4, text, &size, 7), 271);
  EXPECT_EQ(XLTTypeValueToUTF8(&value, 4, text, nullptr, 7), 271);
  // 16 is the highest code in use. 0x411 has 17 in its low byte, so a valid flag does not rescue
  // it.
  for (u32 type : {17u, 0x411u, 48u, 255u}) {
    // Reset before each call, since a call may store another size in it.
    size = sizeof text;
    EXPECT_EQ(XLTTypeValueToUTF8(&value, 4, text, &size, type), 2) << type;
  }
  // A value size shorter than the type is refused; 0 means the type's own.
  for (u32 type : {0u, 3u, 4u, 7u, 8u, 9u, 10u, 11u, 15u}) {
    size = sizeof text;
    EXPECT_EQ(XLTTypeValueToUTF8(&value, 1, text, &size, type), 2) << type;
  }
  const u64 wide = 5;
  size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(&wide, 8, text, &size, 8), 0);
  size = sizeof text;
  // A value size above the type's own is accepted as well: the check is a minimum, not an exact
  // match.
  EXPECT_EQ(XLTTypeValueToUTF8(&wide, 16, text, &size, 8), 0);
  size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(&wide, 0, text, &size, 8), 0);
  // A lone surrogate cannot become UTF-8; empty byte arrays have no text.
  const u16 lone[] = {0xDC00, 0};
  size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(lone, 0, text, &size, 14), 257);
  size = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(&value, 0, text, &size, 12), -1);
}

// Runs each byte format again and again while allocations are made to fail, and expects a plain -1
// rather than a shortened text reported as success.
TEST(TypeValueToText, ByteTextsSurviveShortMemory) {
  const u8 bytes[] = {1, 2, 3, 4, 5};
  for (u32 type : {12u, 0x40Cu, 0x10Cu}) {
    SCOPED_TRACE(type);
    ktr::test::sweep_allocation_failures(
        [&] {
          // Large enough for the longest of the three texts, the one-line dump of 82 bytes, so a
          // status other than 0 can only come from the failed allocation.
          char text[128];
          u32 size = sizeof text;
          s32 status = XLTTypeValueToUTF8(bytes, sizeof bytes, text, &size, type);
          if (ktr::test::allocation_failure_delivered()) {
            EXPECT_EQ(status, -1);
          } else {
            EXPECT_EQ(status, 0);
          }
        },
        [](u32) {});
  }
}

}  // namespace

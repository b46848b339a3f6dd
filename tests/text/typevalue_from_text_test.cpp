/*
 * Checks how XLTUTF8ToTypeValue turns a text into the bytes of a typed value, looking at the
 * status, the size stored and the bytes written. Most cases go through parse, which places the
 * value between guard bytes so that a write outside it shows. The type argument holds the kind of
 * value in its low byte and the text format above it: 0x407 is type 7 read as hex. The size goes
 * in as the room available and comes back as the bytes the value takes. IPv4 texts need the IP
 * support attached, so the tests that read them attach it themselves.
 */
#include <ktrbas/support/network.h>
#include <ktrbas/text/typevalue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/alloc_fault.h"

namespace {

// The value bytes a typed number stands for.
template <typename T>
std::vector<u8> bytes_of(T v) {
  // Copies the value as it lies in memory, so the expected bytes follow the byte order of the
  // machine.
  std::vector<u8> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

struct ParseCase {
  const char* text;
  u32 type;
  // In the number cases 271 means a malformed text or unknown format, 290 a number above the
  // type's range, 291 one below it, and 1 a format the 64-bit codes do not read.
  s32 status;
  std::vector<u8> value;  // compared when status is 0
};

// Reads text into a buffer with guard bytes; the status, the size stored and
// the value bytes.
struct Parsed {
  s32 status;
  u32 size;
  std::vector<u8> value;
  // False when a byte just before or just after the value area has changed.
  bool guardsIntact;
};

Parsed parse(const char* text, u32 type, u32 capacity = 64) {
  constexpr size_t kGuard = 8;
  // Guard, value area, guard: with a capacity of 4 the value lies in cells 8 to 11 and the guards
  // in 0 to 7 and 12 to 19.
  std::vector<u8> cells(kGuard + capacity + kGuard, 0xA5);
  u32 size = capacity;
  Parsed out{};
  out.status = XLTUTF8ToTypeValue(text, cells.data() + kGuard, &size, type);
  out.size = size;
  // After a refusal for lack of room, size is the size needed and may exceed the capacity. Copying
  // that many bytes could run past the end of cells, so value then stays empty.
  if (size <= capacity) out.value.assign(cells.begin() + kGuard, cells.begin() + kGuard + size);
  out.guardsIntact = true;
  for (size_t i = 0; i < kGuard; ++i) {
    if (cells[i] != 0xA5 || cells[kGuard + capacity + i] != 0xA5) out.guardsIntact = false;
  }
  return out;
}

TEST(TypeValueFromText, NumbersFlagsAndRanges) {
  ASSERT_EQ(IPSuptAttach(), TRUE);  // for the IPv4 code
  // Hex and octal texts for the signed codes are read as 32-bit patterns before the range check.
  // For type 1, 0xffffff80 is -128 and fits, 0x80 is 128 and gives 290, and 0xffffff7f is -129 and
  // gives 291.
  const ParseCase cases[] = {
      {"TRUE", 0, 0, bytes_of<booln>(1)},
      {"False", 0, 0, bytes_of<booln>(0)},
      {"yes", 0, 271, {}},
      {"", 0, 271, {}},
      // 8- and 16-bit codes check their range.
      {"-128", 1, 0, bytes_of<s8>(-128)},
      {"127", 1, 0, bytes_of<s8>(127)},
      {"+5", 1, 0, bytes_of<s8>(5)},
      {"-129", 1, 291, {}},
      {"128", 1, 290, {}},
      {"0x7f", 0x401, 0, bytes_of<s8>(127)},
      {"0xffffff80", 0x401, 0, bytes_of<s8>(-128)},
      {"0x80", 0x401, 290, {}},
      {"0xffffff7f", 0x401, 291, {}},
      {"37777777777", 0x201, 0, bytes_of<s8>(-1)},
      {"101", 0x101, 271, {}},
      {"12a", 1, 271, {}},
      {" 5", 1, 271, {}},
      {"-32769", 2, 291, {}},
      {"32768", 2, 290, {}},
      {"-32768", 0x302, 0, bytes_of<s16>(-32768)},
      {"255", 5, 0, bytes_of<u8>(255)},
      {"256", 5, 290, {}},
      {"-1", 5, 291, {}},
      {"70000", 6, 290, {}},
      {"0xFFFF", 0x406, 0, bytes_of<u16>(65535)},
      {"0x10000", 0x406, 290, {}},
      {"177777", 0x206, 0, bytes_of<u16>(65535)},
      {"8", 0x206, 271, {}},
      // 32-bit codes report numbers outside their type too.
      {"2147483647", 3, 0, bytes_of<s32>(std::numeric_limits<s32>::max())},
      {"-2147483648", 3, 0, bytes_of<s32>(std::numeric_limits<s32>::min())},
      {"2147483648", 3, 290, {}},
      {"-2147483649", 3, 291, {}},
      {"99999999999999999999999", 3, 290, {}},
      {"0xffffffff", 0x403, 0, bytes_of<s32>(-1)},
      {"0x80000000", 0x403, 0, bytes_of<s32>(std::numeric_limits<s32>::min())},
      {"4294967295", 7, 0, bytes_of<u32>(0xFFFFFFFFu)},
      {"4294967296", 7, 290, {}},
      {"-1", 7, 291, {}},
      {"0x1F", 0x407, 0, bytes_of<u32>(31)},
      {"1F", 0x407, 0, bytes_of<u32>(31)},
      {"0x123456789", 0x407, 271, {}},
      {"017", 0x207, 0, bytes_of<u32>(15)},
      {"40000000000", 0x207, 290, {}},
      {"1", 0x507, 271, {}},
      // 64-bit codes.
      {"-9223372036854775808", 4, 0, bytes_of<s64>(std::numeric_limits<s64>::min())},
      {"9223372036854775807", 4, 0, bytes_of<s64>(std::numeric_limits<s64>::max())},
      {"9223372036854775808", 4, 290, {}},
      {"-9223372036854775809", 4, 291, {}},
      {"17", 0x204, 1, {}},
      {"0x10", 0x404, 1, {}},
      {"18446744073709551615", 8, 0, bytes_of<u64>(~u64{0})},
      {"18446744073709551616", 8, 290, {}},
      {"-5", 8, 291, {}},
      {"0x123456789ABCDEF0", 0x408, 0, bytes_of<u64>(0x123456789ABCDEF0ull)},
      {"17", 0x208, 1, {}},
      // Doubles, language IDs, IPv4 addresses.
      {"2.5", 9, 0, bytes_of<d64>(2.5)},
      {"7", 9, 0, bytes_of<d64>(7.0)},
      {"ko", 10, 0, bytes_of<u32>(0x812)},
      {"EN_US", 10, -1, {}},
      {"192.168.010.001", 15, 0, {192, 168, 10, 1}},
      {"", 15, -1, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " type " + std::to_string(c.type));
    Parsed p = parse(c.text, c.type);
    EXPECT_EQ(p.status, c.status);
    EXPECT_TRUE(p.guardsIntact);
    // The bytes and the size are compared on success alone; a failed case is judged by its status
    // and the guards.
    if (c.status == 0) {
      EXPECT_EQ(p.value, c.value);
      EXPECT_EQ(p.size, c.value.size());
    }
  }
}

TEST(TypeValueFromText, FixedSizesAndQueries) {
  // A size query for a 32-bit code.
  u32 size = 0;
  // A null value with size 0 asks for the size: the answer is status 16 and the bytes needed.
  EXPECT_EQ(XLTUTF8ToTypeValue("12", nullptr, &size, 3), 16);
  EXPECT_EQ(size, 4u);
  // Too small a value: the size is asked, nothing written.
  u8 two[2] = {0xA5, 0xA5};
  size = 2;
  EXPECT_EQ(XLTUTF8ToTypeValue("12", two, &size, 8), 16);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(two[0], 0xA5);
  // A failed parse still reports the value's size and leaves the value alone.
  u32 value = 0x5A5A5A5Au;
  size = 4;
  // The room is sufficient here, so it is the text that fails, with 271 and not 16.
  EXPECT_EQ(XLTUTF8ToTypeValue("x", &value, &size, 7), 271);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(value, 0x5A5A5A5Au);
}

TEST(TypeValueFromText, RefusedArguments) {
  u32 value = 0;
  u32 size = 4;
  EXPECT_EQ(XLTUTF8ToTypeValue(nullptr, &value, &size, 7), 271);
  EXPECT_EQ(XLTUTF8ToTypeValue("1", &value, nullptr, 7), 271);
  size = 4;
  // Null with a non-zero size is no query but a refused argument, unlike the null with size 0
  // above.
  EXPECT_EQ(XLTUTF8ToTypeValue("1", nullptr, &size, 7), 271);
  // 0x211 has 0x11, or 17, in its low byte, so it is refused just like the plain 17.
  for (u32 type : {11u, 17u, 0x211u, 200u}) {
    size = 4;
    EXPECT_EQ(XLTUTF8ToTypeValue("1", &value, &size, type), 2) << type;
    // An unknown type has no size to report, so the 4 passed in is replaced by 0.
    EXPECT_EQ(size, 0u) << type;
  }
}

TEST(TypeValueFromText, ByteArrays) {
  // For type 12 the bits above the low byte choose the form: none means pairs of hex digits, 0x400
  // a comma-separated list, and 0x100, 0x200 and 0x300 are refused with 2. Type 16 reads pairs of
  // digits with 0x400 as well as without.
  struct {
    const char* text;
    u32 type;
    s32 status;
    std::vector<u8> bytes;
  } cases[] = {
      {"01FF", 12, 0, {0x01, 0xFF}},
      {"0x01,0xFF", 0x40C, 0, {0x01, 0xFF}},
      {"", 12, 0, {}},
      {"ABCD", 16, 0, {0xAB, 0xCD}},
      {"ABCD", 0x410, 0, {0xAB, 0xCD}},
      {"01FF", 0x10C, 2, {}},
      {"01FF", 0x20C, 2, {}},
      {"01FF", 0x30C, 2, {}},
      // Not a list of five-character items.
      {"0x1FF", 0x40C, -1, {}},
      {"0x100,0x01", 0x40C, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " type " + std::to_string(c.type));
    Parsed p = parse(c.text, c.type, 16);
    EXPECT_EQ(p.status, c.status);
    EXPECT_TRUE(p.guardsIntact);
    if (c.status == 0) {
      EXPECT_EQ(p.value, c.bytes);
    }
  }
  // Asking first, then reading into exactly that much.
  u32 size = 0;
  EXPECT_EQ(XLTUTF8ToTypeValue("A1B2C3", nullptr, &size, 12), 16);
  // Six hex digits make three bytes.
  EXPECT_EQ(size, 3u);
  u8 one = 0xA5;
  size = 1;
  EXPECT_EQ(XLTUTF8ToTypeValue("A1B2C3", &one, &size, 12), 16);
  EXPECT_EQ(size, 3u);
  // The value is not filled in part: with room for one byte of three, nothing is written.
  EXPECT_EQ(one, 0xA5);
}

// Texts of any shape never make a byte-array reading write outside the value.
TEST(TypeValueFromText, MalformedByteTextsStayInBounds) {
  const char* texts[] = {"A", "ABC", "zz", "0x", "G1", "0x01,", ",0x01", "0x01,,0x02", "0x0,0x1,0x2",
                         "0x1", "0xZZ,0x01", "0x01;0x02", "  01", "0xFFFFFFFFFF"};
  for (const char* text : texts) {
    for (u32 type : {12u, 0x40Cu, 16u}) {
      SCOPED_TRACE(std::string(text) + " type " + std::to_string(type));
      // A capacity of 4 is small enough for the longer texts to press against the end of the
      // value.
      Parsed p = parse(text, type, 4);
      // A malformed text may be read in part, refused with -1 or found to need more room with 16.
      // The test leaves open which one it is and insists on the bounds.
      EXPECT_TRUE(p.status == 0 || p.status == -1 || p.status == 16) << p.status;
      EXPECT_TRUE(p.guardsIntact);
    }
  }
}

TEST(TypeValueFromText, Strings) {
  Parsed p = parse("abc", 13, 8);
  EXPECT_EQ(p.status, 0);
  // The NUL is part of the stored value, so three characters take four bytes.
  EXPECT_EQ(p.size, 4u);
  EXPECT_EQ(p.value, (std::vector<u8>{'a', 'b', 'c', 0}));
  p = parse("abc", 13, 3);
  // Three bytes would hold the letters but not the NUL, so the text is refused instead of cut.
  EXPECT_EQ(p.status, 16);
  EXPECT_EQ(p.size, 4u);
  EXPECT_TRUE(p.guardsIntact);

  p = parse("\xC3\xA9", 14, 8);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.size, 4u);
  // Type 14 stores 16-bit units, here with the low byte first: E9 00 for U+00E9, then the zero
  // unit.
  EXPECT_EQ(p.value, (std::vector<u8>{0xE9, 0x00, 0x00, 0x00}));
  p = parse("abc", 14, 6);
  EXPECT_EQ(p.status, 16);
  // Three letters and the terminator make four units, or 8 bytes; the 6 offered would lose the
  // terminator.
  EXPECT_EQ(p.size, 8u);
  EXPECT_TRUE(p.guardsIntact);
  // 0x80 is a continuation byte with no lead byte, which is not valid UTF-8.
  p = parse("\x80", 14, 8);
  EXPECT_EQ(p.status, 257);
}

TEST(TypeValueFromText, ByteArraysSurviveShortMemory) {
  for (u32 type : {12u, 0x40Cu, 16u}) {
    SCOPED_TRACE(type);
    // Both forms stand for the bytes 1, 2 and 3, so the size check of 3 below holds for all three
    // types.
    const char* text = type == 0x40Cu ? "0x01,0x02,0x03" : "010203";
    ktr::test::sweep_allocation_failures(
        [&] {
          u8 value[8];
          // Declared inside the callback because the call overwrites it and each run has to start
          // from the full capacity.
          u32 size = sizeof value;
          s32 status = XLTUTF8ToTypeValue(text, value, &size, type);
          if (ktr::test::allocation_failure_delivered()) {
            EXPECT_EQ(status, -1);
          } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(size, 3u);
          }
        },
        [](u32) {});
  }
}

// The address conversions answer only while the IP support is attached, and
// the translation hands their refusal on.
TEST(TypeValueFromText, IpV4NeedsTheIpSupport) {
  IPSuptDetach();
  u32 address = 0x5A5A5A5Au;
  u32 size = sizeof address;
  EXPECT_EQ(XLTUTF8ToTypeValue("1.2.3.4", &address, &size, 15), 17);
  // The refusal leaves the value as it was.
  EXPECT_EQ(address, 0x5A5A5A5Au);
  char text[16];
  u32 textSize = sizeof text;
  EXPECT_EQ(XLTTypeValueToUTF8(&address, 4, text, &textSize, 15), 17);
  // Also leaves the support attached when the test ends.
  ASSERT_EQ(IPSuptAttach(), TRUE);
  EXPECT_EQ(XLTUTF8ToTypeValue("1.2.3.4", &address, &size, 15), 0);
  // The address is stored in the order it is written, 1 2 3 4, which a little-endian u32 reads as
  // 0x04030201.
  EXPECT_EQ(address, 0x04030201u);
}

}  // namespace

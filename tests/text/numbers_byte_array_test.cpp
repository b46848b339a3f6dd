// Byte arrays as hex strings and hex lists, and back; malformed texts.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/alloc_fault.h"

namespace {

std::vector<u8> take(u8* bytes, u32 count) {
  std::vector<u8> out(bytes, bytes + count);
  SMFreeMem(bytes);
  return out;
}

TEST(NumbersByteArray, HexStringAndBack) {
  const u8 bytes[] = {0x01, 0xAB, 0x00, 0xFF};
  u32 size = sizeof bytes;
  char* text = BinaryToUTF8Hex(bytes, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "01AB00FF");
  EXPECT_EQ(size, 9u);
  u8* back = UTF8HexToBinary(text, &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(take(back, size), std::vector<u8>(bytes, bytes + 4));
  SMFreeMem(text);

  size = 4;
  back = UTF8HexToBinary("01AB", &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(take(back, size), (std::vector<u8>{0x01, 0xAB}));
}

TEST(NumbersByteArray, HexListAndBack) {
  const u8 bytes[] = {0x01, 0xAB};
  u32 size = sizeof bytes;
  char* text = BinaryToUTF8HexList(bytes, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "0x01,0xAB");
  EXPECT_EQ(size, 10u);
  u8* back = UTF8HexListToBinary(text, &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(take(back, size), (std::vector<u8>{0x01, 0xAB}));
  SMFreeMem(text);

  const u8 one[] = {0x7F};
  size = 1;
  text = BinaryToUTF8HexList(one, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "0x7F");
  EXPECT_EQ(size, 5u);
  SMFreeMem(text);
}

TEST(NumbersByteArray, NothingToConvert) {
  const u8 bytes[] = {1};
  u32 size = 0;
  EXPECT_EQ(BinaryToUTF8Hex(bytes, &size), nullptr);
  EXPECT_EQ(BinaryToUTF8HexList(bytes, &size), nullptr);
  size = 1;
  EXPECT_EQ(BinaryToUTF8Hex(nullptr, &size), nullptr);
  EXPECT_EQ(BinaryToUTF8HexList(nullptr, &size), nullptr);
  EXPECT_EQ(BinaryToUTF8Hex(bytes, nullptr), nullptr);
  EXPECT_EQ(BinaryToUTF8HexList(bytes, nullptr), nullptr);
  EXPECT_EQ(UTF8HexToBinary(nullptr, &size), nullptr);
  EXPECT_EQ(UTF8HexToBinary("01", nullptr), nullptr);
  EXPECT_EQ(UTF8HexListToBinary(nullptr, &size), nullptr);
  EXPECT_EQ(UTF8HexListToBinary("0x01", nullptr), nullptr);
  // Counts whose text size does not fit 32 bits are refused before allocating.
  size = 0x80000000u;
  EXPECT_EQ(BinaryToUTF8Hex(bytes, &size), nullptr);
  EXPECT_EQ(size, 0x80000000u);
  size = 0x40000000u;
  EXPECT_EQ(BinaryToUTF8HexList(bytes, &size), nullptr);
}

// Malformed hex strings: what each yields, always within the text and an
// array of size / 2 + 1 bytes (the sanitizer build checks the bounds).
TEST(NumbersByteArray, MalformedHexStrings) {
  struct Case {
    const char* text;
    u32 size;
    std::vector<u8> expected;
  };
  const Case cases[] = {
      {"01A", 4, {0x01, 0x0A}},        // an odd last digit is a byte of its own
      {"A", 2, {0x0A}},
      {"ABCDEF", 3, {0xAB, 0x0C}},     // a size shorter than the text bounds the read
      {"0102", 100, {0x01, 0x02}},     // a size longer than the text: the NUL ends it
      {"01G203", 7, {0x01}},           // a pair without a number ends the array
      {"G1", 3, {}},
      {"1G", 3, {0x01}},               // the digits of a pair up to a non-digit
      {"", 1, {}},
      {" 1-1+F", 7, {0x01, 0xFF, 0x0F}},  // what "%x" takes: blanks and signs
      {"0x12", 5, {0x00, 0x12}},
  };
  for (const Case& c : cases) {
    u32 size = c.size;
    u8* bytes = UTF8HexToBinary(c.text, &size);
    ASSERT_NE(bytes, nullptr) << c.text;
    EXPECT_EQ(size, c.expected.size()) << c.text;
    EXPECT_EQ(take(bytes, size), c.expected) << c.text;
  }
}

TEST(NumbersByteArray, MalformedHexLists) {
  struct Case {
    const char* text;
    u32 size;
    bool accepted;
    std::vector<u8> expected;
    u32 sizeAfter;
  };
  const Case cases[] = {
      {"0x01,0xAB", 9, false, {}, 9},          // the size is not a multiple of 5
      {"0x01,0xAB", 0, false, {}, 0},
      {"0x01,,0xAB", 10, true, {0x01, 0xAB}, 2},  // empty items are skipped
      {",0x01,0xAB", 5, true, {0x01}, 1},  // the size bounds the read
      {"0x01,0x100", 10, false, {}, 0},     // an item above a byte
      {"0x01,-1,02", 10, false, {}, 0},
      {"0x01,zz,0x", 10, true, {0x01}, 1},  // an item without a number ends the list
      {"1,2,3,4,5", 10, false, {}, 0},      // more items than the size allows
      {"1,2", 5, false, {}, 0},
      {"0x01,0x02", 5, true, {0x01}, 1},    // the read stops at the size
      {"0x01,0xAB", 20, true, {0x01, 0xAB}, 2},  // a size beyond the text: the NUL ends it
      {"0x01,0xAB,", 10, true, {0x01, 0xAB}, 2},
      {"0x0", 5, true, {0x00}, 1},
  };
  for (const Case& c : cases) {
    u32 size = c.size;
    u8* bytes = UTF8HexListToBinary(c.text, &size);
    EXPECT_EQ(bytes != nullptr, c.accepted) << c.text;
    EXPECT_EQ(size, c.sizeAfter) << c.text;
    if (bytes) {
      EXPECT_EQ(take(bytes, size), c.expected) << c.text;
    }
  }
}

TEST(NumbersByteArray, OutOfMemoryGivesNull) {
  const u8 bytes[] = {1, 2, 3};
  for (int which = 0; which < 4; ++which) {
    void* result = reinterpret_cast<void*>(1);
    u32 size = 0;
    u32 allocations = ktr::test::sweep_allocation_failures(
        [&] {
          size = which < 2 ? 3 : 10;
          switch (which) {
            case 0: result = BinaryToUTF8Hex(bytes, &size); break;
            case 1: result = BinaryToUTF8HexList(bytes, &size); break;
            case 2: result = UTF8HexToBinary("0102", &size); break;
            default: result = UTF8HexListToBinary("0x01,0x02", &size); break;
          }
          if (!ktr::test::allocation_failure_delivered()) SMFreeMem(result);
        },
        [&](u32) {
          EXPECT_EQ(result, nullptr) << which;
          EXPECT_EQ(size, which < 2 ? 3u : 10u) << which;
        });
    EXPECT_EQ(allocations, 1u) << which;
  }
}

}  // namespace

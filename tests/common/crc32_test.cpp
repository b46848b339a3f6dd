/*
 * Checks GenerateCRC32 and the internal routines behind it against a slow bit-by-bit CRC computed
 * here. Data comes from a seeded generator, so a failing case repeats exactly on the next run. The
 * first tests fix the meaning of the length and count arguments, and the later ones sweep lengths,
 * alignments and starting values through the table, zero-run and folding routines. The folding
 * test runs only where the processor supports it.
 */
#include <ktrbas/digest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crc32_internal.h"

namespace {

// The CRC exactly as the interface describes it, one bit at a time.
u32 reference_crc(const std::vector<u8>& bytes, u32 crc = 0xFFFFFFFFu) {
  // The bytes go in lowest bit first, and the result is returned without a final inversion. That
  // is why "123456789" is expected to give 0x340BC6D9, the complement of the widely published
  // check value 0xCBF43926.
  for (u8 byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The low bit has to be saved before the shift discards it, because it decides whether the
      // polynomial is applied.
      bool out = crc & 1;
      crc >>= 1;
      if (out) crc ^= 0xEDB88320u;
    }
  }
  return crc;
}

std::vector<u8> pattern(size_t n, u32 seed = 1) {
  std::vector<u8> v(n);
  u32 x = seed;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of such a generator repeat after very short
    // cycles.
    b = static_cast<u8>(x >> 16);
  }
  return v;
}

TEST(Crc32, CheckValue) {
  EXPECT_EQ(GenerateCRC32("123456789", 9, 9), 0x340BC6D9u);
  EXPECT_EQ(GenerateCRC32("123456789", 9, 9), reference_crc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

TEST(Crc32, CountZeroGivesInitialValue) {
  const u8 bytes[] = {1, 2, 3};
  EXPECT_EQ(GenerateCRC32(bytes, 3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GenerateCRC32(bytes, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GenerateCRC32(nullptr, 100, 0), 0xFFFFFFFFu);
}

// Bytes from the length on count as zero; a count below the length stops early.
TEST(Crc32, CountDecidesHowManyBytesAndZeroesExtend) {
  struct Case {
    u32 length;
    u32 count;
  };
  const Case cases[] = {
      {2, 4},    {0, 1},     {0, 17},     {1, 64},    {9, 9},      {100, 37},   {100, 99},
      {15, 16},  {16, 33},   {63, 64},    {64, 65},   {65, 200},   {200, 64},   {333, 4096},
      {4096, 5000}, {5000, 4096}, {70000, 70000}, {70000, 140001},
  };
  for (const Case& c : cases) {
    std::vector<u8> data = pattern(c.length, c.length + c.count);
    std::vector<u8> padded(c.count, 0);
    // Builds the message the call should be equivalent to: {2, 4} becomes two data bytes and two
    // zeroes, while {100, 37} keeps just the first 37 bytes.
    for (u32 i = 0; i < c.count && i < c.length; ++i) padded[i] = data[i];
    EXPECT_EQ(GenerateCRC32(data.data(), c.length, c.count), reference_crc(padded))
        << "length " << c.length << " count " << c.count;
  }
}

TEST(Crc32, TwoBytesWithCountFourEqualsTwoAppendedZeroBytes) {
  const u8 two[] = {0xAB, 0xCD};
  const u8 four[] = {0xAB, 0xCD, 0, 0};
  EXPECT_EQ(GenerateCRC32(two, 2, 4), GenerateCRC32(four, 4, 4));
  EXPECT_NE(GenerateCRC32(two, 2, 4), GenerateCRC32(two, 2, 2));
}

// Without a buffer nothing is read: every one of the count bytes is zero.
TEST(Crc32, NullBufferCountsAsZeroBytes) {
  for (u32 count : {1u, 16u, 100u, 4096u}) {
    EXPECT_EQ(GenerateCRC32(nullptr, count, count), reference_crc(std::vector<u8>(count, 0)))
        << count;
  }
}

TEST(Crc32, EveryLengthAndAlignmentMatchesBitwiseDefinition) {
  std::vector<u8> data = pattern(700);
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t n = 0; n + offset <= data.size(); ++n) {
      std::vector<u8> slice(data.begin() + offset, data.begin() + offset + n);
      ASSERT_EQ(GenerateCRC32(data.data() + offset, static_cast<u32>(n), static_cast<u32>(n)),
                reference_crc(slice))
          << "offset " << offset << " length " << n;
    }
  }
  // At 1048589 bytes this leaves a 13-byte tail after the last multiple of 16.
  std::vector<u8> large = pattern((1u << 20) + 13, 7);
  EXPECT_EQ(GenerateCRC32(large.data(), static_cast<u32>(large.size()), static_cast<u32>(large.size())),
            reference_crc(large));
}

// The table path runs on every processor and the folding path where the
// processor has carry-less multiplication; both must agree with the
// definition for any starting CRC, length and alignment.
TEST(Crc32, TablePathMatchesBitwiseDefinition) {
  std::vector<u8> data = pattern(1100, 3);
  for (u32 start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
    for (size_t offset : {0, 1, 3}) {
      // A step of 7 shares no factor with 16, so the lengths still reach every remainder modulo 16
      // at a seventh of the cost.
      for (size_t n = 0; n + offset <= data.size(); n += 7) {
        std::vector<u8> slice(data.begin() + offset, data.begin() + offset + n);
        ASSERT_EQ(ktr::crc32::update_tables(start, data.data() + offset, n), reference_crc(slice, start))
            << n;
      }
    }
    for (size_t n : {0, 1, 15, 16, 17, 1000}) {
      EXPECT_EQ(ktr::crc32::update_zeros(start, n), reference_crc(std::vector<u8>(n, 0), start)) << n;
    }
  }
}

TEST(Crc32, FoldingPathMatchesBitwiseDefinition) {
  // The skip returns from the test, so update_clmul is not called on a processor without the
  // instruction.
  if (!ktr::crc32::clmul_supported()) GTEST_SKIP() << "no carry-less multiplication here";
  std::vector<u8> data = pattern(1100, 5);
  for (u32 start : {0xFFFFFFFFu, 0u, 0xDEADBEEFu}) {
    for (size_t offset : {0, 1, 5}) {
      for (size_t n = 0; n + offset <= data.size(); ++n) {
        std::vector<u8> slice(data.begin() + offset, data.begin() + offset + n);
        ASSERT_EQ(ktr::crc32::update_clmul(start, data.data() + offset, n), reference_crc(slice, start))
            << "start " << start << " offset " << offset << " length " << n;
      }
    }
  }
}

}  // namespace

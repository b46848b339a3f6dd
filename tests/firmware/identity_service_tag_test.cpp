// Stored service tags: checksums, the compressed form, and tag texts.
#include <ktrbas/firmware/identity.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-built byte arrays to the service tag decoders and to the check for a usable tag text,
// without any simulated machine. compressed() packs a tag and uses sum() to give it a valid
// checksum; the decoder then expands it in place, and sum() checks the new checksum too. The sum
// is taken modulo 256 over the first count bytes, and count must not exceed the size of the
// vector.
u8 sum(const std::vector<u8>& bytes, size_t count) {
  u8 total = 0;
  for (size_t i = 0; i < count; ++i) total = static_cast<u8>(total + bytes[i]);
  return total;
}

// A compressed tag: first character, six 5-bit codes, checksum byte.
std::vector<u8> compressed(char first, const std::array<u8, 6>& codes) {
  // Six codes of five bits make 30 bits, so the top two bits stay zero. The first code ends up
  // highest, and the bytes are stored high byte first.
  u32 packed = 0;
  for (u8 code : codes) packed = (packed << 5) | code;
  std::vector<u8> tag = {static_cast<u8>(first | 0x80), static_cast<u8>(packed >> 24), static_cast<u8>(packed >> 16),
                         static_cast<u8>(packed >> 8), static_cast<u8>(packed), 0};
  tag[5] = sum(tag, 5);
  // Expansion grows the six bytes to nine: seven characters, a checksum and a NUL. The 0xEE at
  // index 9 shows whether it stops there.
  tag.resize(12, 0xEE);
  return tag;
}

TEST(ServiceTagDecode, ExpandsTheCompressedForm) {
  struct Case {
    char first;
    std::array<u8, 6> codes;
    const char* expanded;
  };
  // Codes 0 to 9 stand for digits. From 10 on come letters with the vowels left out: 10 is 'B', 13
  // is 'F' and 30 is 'Z'. Code 31 gives '['.
  const Case cases[] = {
      {'7', {0, 0, 0, 0, 0, 0}, "7000000"},
      {'A', {10, 13, 16, 21, 26, 30}, "ABFJPVZ"},
      {'Q', {31, 9, 31, 11, 12, 31}, "Q[9[CD["},
  };
  for (const Case& c : cases) {
    std::vector<u8> tag = compressed(c.first, c.codes);
    ASSERT_EQ(DeccodeServiceTag(tag.data(), 6), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data()), 7), c.expanded);
    EXPECT_EQ(tag[7], sum(tag, 7));
    EXPECT_EQ(tag[8], 0);
    EXPECT_EQ(tag[9], 0xEE);
  }
}

TEST(ServiceTagDecode, PlainTagsAndChecksums) {
  std::vector<u8> plain = {'A', 'B', 'C', 'D', 'E', 0};
  plain[5] = sum(plain, 5);
  std::vector<u8> copy = plain;
  EXPECT_EQ(DeccodeServiceTag(plain.data(), 6), 0);
  // Without the high bit on its first character, a tag is only checked and stays as it was.
  EXPECT_EQ(plain, copy);
  plain[5] ^= 1;
  EXPECT_EQ(DeccodeServiceTag(plain.data(), 6), 9);
  EXPECT_EQ(DeccodeServiceTag(plain.data(), 5), 15);
  EXPECT_EQ(DeccodeServiceTag(nullptr, 6), 15);

  std::vector<u8> ex = {'A', 'B', 'C', 'D', 'E', 0};
  // This variant wants all six bytes to add up to 0 modulo 256. A to E sum to 0x4F, so the last
  // byte is 0xB1.
  ex[5] = static_cast<u8>(0 - sum(ex, 5));
  EXPECT_EQ(DeccodeServiceTagEx(ex.data(), 6), 0);
  ex[5] = static_cast<u8>(ex[5] + 1);  // all bytes sum to 1
  EXPECT_EQ(DeccodeServiceTagEx(ex.data(), 6), 9);
  EXPECT_EQ(DeccodeServiceTagEx(ex.data(), 5), 15);
}

TEST(ValidHostTagString, NeedsACharacterOtherThanASpace) {
  struct Case {
    std::string text;
    booln valid;
  };
  const std::vector<Case> cases = {
      {"", FALSE},
      {"   ", FALSE},
      {" a", TRUE},
      {std::string(255, ' ') + "x", FALSE},  // 256 characters count as none
      {"x" + std::string(256, ' '), TRUE},   // 257 count as one
      {"ASSET-1", TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidHostTagString(reinterpret_cast<const u8*>(c.text.c_str())), c.valid) << c.text.size();
  }
  EXPECT_EQ(ValidHostTagString(nullptr), FALSE);
}

}  // namespace

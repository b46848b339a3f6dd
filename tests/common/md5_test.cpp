/*
 * Tests the MD5 interface from whole messages down to its single steps. A context goes through
 * Load, then any number of AddMsg calls, then ComputeMsgDigest, after which its digest field can
 * be read; UnLoad wipes it. The Md5 tests compare digests with known values, vary how a message is
 * cut into calls, and pin down the context's bytes, bit counter and handling of null or garbage
 * input. The Md5Steps tests rebuild one block from the exported constants, rotation and round
 * steps and compare the result with the transform.
 */
#include <ktrbas/digest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives lowercase digits, two per byte with leading zeroes, because the expected digests are
// compared as text. The buffer's third character holds the terminator that snprintf writes.
std::string hex(const u8* bytes, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// Meaningful only after RFC1321ComputeMsgDigest, which fills the digest field.
std::string digest_of(const RFC1321Context& context) { return hex(context.digest, 16); }

std::string md5_whole(const std::string& message) {
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, message.data(), static_cast<u32>(message.size()));
  RFC1321ComputeMsgDigest(&context);
  return digest_of(context);
}

// Hands over one byte per call, so blocks can only come together in the context's buffer, whereas
// md5_whole offers them complete. For an empty message the loop makes no call, which tests
// computing a digest straight after loading.
std::string md5_bytewise(const std::string& message) {
  RFC1321Context context;
  RFC1321Load(&context);
  for (char c : message) RFC1321AddMsg(&context, &c, 1);
  RFC1321ComputeMsgDigest(&context);
  return digest_of(context);
}

// The multiplier 31 is odd, so any 256 consecutive bytes are all different (7, 38, 69 and so on).
// A block that is skipped, repeated or shifted therefore changes the digest, which a run of equal
// bytes could hide.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return s;
}

struct Vector {
  std::string message;
  const char* digest;
};

TEST(Md5, Rfc1321TestSuite) {
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(md5_whole(v.message), v.digest) << '"' << v.message << '"';
    EXPECT_EQ(md5_bytewise(v.message), v.digest) << '"' << v.message << '"';
  }
}

// Lengths around the padding boundaries: 55 bytes leave room for the 0x80
// and the bit count in one block, 56 to 63 need a second block, 64 fills one.
TEST(Md5, MessagesAroundBlockAndPaddingBoundaries) {
  // The second group repeats the boundaries one block later: 119 is 64 + 55, 120 is 64 + 56, and
  // 128 fills two blocks exactly.
  const Vector vectors[] = {
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
      {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(md5_whole(v.message), v.digest) << v.message.size() << " bytes";
    EXPECT_EQ(md5_bytewise(v.message), v.digest) << v.message.size() << " bytes";
  }
}

TEST(Md5, EverySplitOfALongerMessageGivesTheSameDigest) {
  const std::string message = pattern(300);
  const char* expected = "919e4e6eef1223bc54e857dfde80c3ce";
  ASSERT_EQ(md5_whole(message), expected);
  // Cuts the message into three parts so that the second call starts at each possible fill level
  // of the buffer. The sizes around 64 then leave the block unfinished, complete it exactly, or
  // run past it.
  for (size_t first = 0; first <= message.size(); ++first) {
    for (size_t second : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{130}}) {
      // Limits the middle part to what is left: with first 280 and second 63 it is 20 bytes and
      // the last part is empty. Calls with a length of zero are thus covered too.
      size_t middle = std::min(second, message.size() - first);
      RFC1321Context context;
      RFC1321Load(&context);
      RFC1321AddMsg(&context, message.data(), static_cast<u32>(first));
      RFC1321AddMsg(&context, message.data() + first, static_cast<u32>(middle));
      RFC1321AddMsg(&context, message.data() + first + middle,
                    static_cast<u32>(message.size() - first - middle));
      RFC1321ComputeMsgDigest(&context);
      ASSERT_EQ(digest_of(context), expected) << "split at " << first << " and +" << middle;
    }
  }
}

TEST(Md5, LargeMessagesAndUnalignedData) {
  // A million bytes are exactly 15625 blocks, so the padding takes a block of its own.
  EXPECT_EQ(md5_whole(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
  // Whole blocks are hashed in place, so feed them from an odd address.
  const std::string message = pattern(300);
  // Three spare bytes in front put the message at an odd address, since the vector's own storage
  // is aligned. The digest must equal the one for the same pattern in the split test.
  std::vector<char> shifted(message.size() + 3);
  std::memcpy(shifted.data() + 3, message.data(), message.size());
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, shifted.data() + 3, static_cast<u32>(message.size()));
  RFC1321ComputeMsgDigest(&context);
  EXPECT_EQ(digest_of(context), "919e4e6eef1223bc54e857dfde80c3ce");
}

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The value is read in the machine's own byte order, unlike load_word below.
u32 word_at(const u8* raw, size_t offset) {
  u32 v;
  std::memcpy(&v, raw + offset, 4);
  return v;
}

// Pins the offsets: bit count low and high at 0 and 4, four state words from 8, buffered byte
// count at 24, digest from 28 and the 64-byte buffer from 44, which adds up to 108. Moving a field
// breaks callers that rely on this layout.
TEST(Md5, ContextLayoutAsCallersSeeIt) {
  static_assert(sizeof(RFC1321Context) == 108);
  RFC1321Context context;
  // Filling the context with a nonzero pattern first exposes any byte that loading fails to set.
  std::memset(&context, 0xA5, sizeof context);
  RFC1321Load(&context);
  u8 raw[108];
  std::memcpy(raw, &context, sizeof raw);
  EXPECT_EQ(word_at(raw, 0), 0u);
  EXPECT_EQ(word_at(raw, 4), 0u);
  EXPECT_EQ(word_at(raw, 8), 0x67452301u);
  EXPECT_EQ(word_at(raw, 12), 0xEFCDAB89u);
  EXPECT_EQ(word_at(raw, 16), 0x98BADCFEu);
  EXPECT_EQ(word_at(raw, 20), 0x10325476u);
  EXPECT_EQ(word_at(raw, 24), 0u);
  for (size_t i = 28; i < 108; ++i) EXPECT_EQ(raw[i], 0) << i;

  RFC1321AddMsg(&context, "abcdefghij", 10);
  std::memcpy(raw, &context, sizeof raw);
  // Ten bytes are 80 bits; the counter is in bits, while the word at 24 counts bytes waiting in
  // the buffer.
  EXPECT_EQ(word_at(raw, 0), 80u);
  EXPECT_EQ(word_at(raw, 24), 10u);
  EXPECT_EQ(std::memcmp(raw + 44, "abcdefghij", 10), 0);

  // Loading again must discard the ten bytes already added, otherwise the digest of "abc" below
  // would not match.
  RFC1321Load(&context);
  RFC1321AddMsg(&context, "abc", 3);
  RFC1321ComputeMsgDigest(&context);
  std::memcpy(raw, &context, sizeof raw);
  EXPECT_EQ(hex(raw + 28, 16), "900150983cd24fb0d6963f7d28e17f72");
  // Still 3 * 8 = 24 after the digest, so the padding and length bytes must not be added to the
  // message's bit count.
  EXPECT_EQ(word_at(raw, 0), 24u);
  // The digest is the state words, little-endian.
  EXPECT_EQ(word_at(raw, 28), word_at(raw, 8));
  EXPECT_EQ(word_at(raw, 40), word_at(raw, 20));
  EXPECT_EQ(word_at(raw, 24), 0u);
  for (size_t i = 44; i < 108; ++i) EXPECT_EQ(raw[i], 0) << "message tail left at " << i;
}

TEST(Md5, UnloadZeroesTheWholeContext) {
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, "secret name", 11);
  RFC1321ComputeMsgDigest(&context);
  // Computing the digest clears the buffer, so these four bytes put something back into it for the
  // unload to wipe.
  RFC1321AddMsg(&context, "more", 4);
  RFC1321UnLoad(&context);
  u8 raw[108];
  std::memcpy(raw, &context, sizeof raw);
  for (size_t i = 0; i < sizeof raw; ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST(Md5, BitCountCarriesIntoHighWord) {
  RFC1321Context context;
  RFC1321Load(&context);
  // Sets the counter one byte short of wrapping instead of hashing about 512 MB. Two bytes add 16
  // bits: 0xFFFFFFF8 + 16 is 0x100000008, which leaves 8 in the low word and carries 1 into the
  // high word.
  context.bitCountLow = 0xFFFFFFF8u;
  RFC1321AddMsg(&context, "xy", 2);
  EXPECT_EQ(context.bitCountLow, 8u);
  EXPECT_EQ(context.bitCountHigh, 1u);
}

TEST(Md5, NullArgumentsAreIgnored) {
  RFC1321Load(nullptr);
  RFC1321AddMsg(nullptr, "a", 1);
  RFC1321ComputeMsgDigest(nullptr);
  RFC1321UnLoad(nullptr);
  RFC1321Transform(nullptr, "0123456789012345678901234567890123456789012345678901234567890123");
  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321AddMsg(&context, nullptr, 100);  // nothing to read: nothing hashed
  RFC1321Transform(&context, nullptr);
  RFC1321ComputeMsgDigest(&context);
  // This is the digest of the empty message, so neither the null data with length 100 nor the null
  // block may have changed the count or the state.
  EXPECT_EQ(digest_of(context), "d41d8cd98f00b204e9800998ecf8427e");
  RFC1321Step4Round1(nullptr, 1, 2, 3, 4, 7, 5);
}

// A context that was never loaded may hold any buffered count; the buffer
// must still never be written past. The context sits at the very end of a
// heap block so the sanitizer build sees any overrun.
TEST(Md5, GarbageBufferedCountStaysInsideTheContext) {
  auto* block = static_cast<RFC1321Context*>(std::malloc(sizeof(RFC1321Context)));
  ASSERT_NE(block, nullptr);
  for (u32 count : {64u, 100u, 0xFFFFFFFFu}) {
    RFC1321Load(block);
    // A loaded context holds fewer than 64 buffered bytes. The values tried are the first one out
    // of range, a moderate one and the largest.
    block->bufferedBytes = count;
    std::string message = pattern(200);
    RFC1321AddMsg(block, message.data(), 5);
    RFC1321AddMsg(block, message.data(), 200);
    RFC1321ComputeMsgDigest(block);
    // The count is spoiled a second time so that the digest computation meets it directly, without
    // an earlier RFC1321AddMsg. No digest is compared, because garbage input has no expected one.
    block->bufferedBytes = count;
    RFC1321ComputeMsgDigest(block);
    EXPECT_LT(block->bufferedBytes, 64u);
  }
  std::free(block);
}

TEST(Md5Steps, ConstantsAreTheIntegerPartOfSineTimesTwoToThe32) {
  for (u32 i = 1; i <= 64; ++i) {
    // The factor is 2 to the 32. The sine of a whole number from 1 to 64 stays below 1 in size, so
    // the product fits in 32 bits; for i = 1 it gives 0xD76AA478.
    double expected = std::floor(std::fabs(std::sin(static_cast<double>(i))) * 4294967296.0);
    EXPECT_EQ(RFC1321Step4T(i), static_cast<u32>(expected)) << "T[" << i << "]";
  }
  // Indexes start at 1, and those outside 1 to 64 yield zero instead of reading past a table.
  EXPECT_EQ(RFC1321Step4T(0), 0u);
  EXPECT_EQ(RFC1321Step4T(65), 0u);
  EXPECT_EQ(RFC1321Step4T(0xFFFFFFFFu), 0u);
}

TEST(Md5Steps, RotateLeft) {
  struct Case {
    u32 x;
    s32 n;
    u32 expected;
  };
  // Counts work modulo 32: 36 acts as 4, and -4 as 28, which is the same as turning right by 4.
  // The cases 0 and 32 matter because a C++ shift by the full 32 bits is undefined.
  const Case cases[] = {
      {0x80000001u, 1, 0x00000003u},  {0x12345678u, 0, 0x12345678u},
      {0x12345678u, 4, 0x23456781u},  {0x12345678u, 32, 0x12345678u},
      {0x12345678u, 36, 0x23456781u}, {0x12345678u, -4, 0x81234567u},
      {0x00000001u, 31, 0x80000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RFC1321Step4RotateLeft(c.x, c.n), c.expected) << std::hex << c.x << " by " << c.n;
  }
}

u32 load_word(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}

// The RFC's round functions written as it defines them.
TEST(Md5Steps, EachRoundStepUsesItsFunction) {
  const u32 a = 0x01234567, b = 0x89ABCDEF, c = 0xFEDCBA98, d = 0x76543210, x = 0x0BADF00D;
  const u32 t = 0xD76AA478;
  struct Case {
    void (*step)(u32*, u32, u32, u32, u32, s32, u32);
    u32 f;
  };
  const Case cases[] = {
      {RFC1321Step4Round1, (b & c) | (~b & d)},
      {RFC1321Step4Round2, (b & d) | (c & ~d)},
      {RFC1321Step4Round3, b ^ c ^ d},
      {RFC1321Step4Round4, c ^ (b | ~d)},
  };
  for (const Case& k : cases) {
    for (s32 s : {7, 12, 22}) {
      u32 value = a;
      k.step(&value, b, c, d, x, s, t);
      // Each step replaces its first register with b + rotl(a + f + x + t, s), all modulo 2 to the
      // 32. Only f differs between the rounds, so the same arguments and shifts serve for the four
      // functions.
      u32 sum = a + k.f + x + t;
      EXPECT_EQ(value, b + ((sum << s) | (sum >> (32 - s))));
    }
  }
}

// One block run through the 64 exported steps in the RFC's listing order
// must give the same state as the transform.
TEST(Md5Steps, StepsInRfcOrderMatchTheTransform) {
  using Step = void (*)(u32*, u32, u32, u32, u32, s32, u32);
  const Step rounds[4] = {RFC1321Step4Round1, RFC1321Step4Round2, RFC1321Step4Round3,
                          RFC1321Step4Round4};
  const s32 shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  // Start and stride of the message word order in each round: round two reads words 1, 6, 11, 0
  // and round three 5, 8, 11, 14. The strides are odd, so each round uses all 16 words once.
  const int first[4] = {0, 1, 5, 0}, stride[4] = {1, 5, 3, 7};

  const std::string block = pattern(64);
  const u8* bytes = reinterpret_cast<const u8*>(block.data());
  u32 s[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  // The steps work on a copy because the starting state is needed again for the final addition.
  u32 v[4] = {s[0], s[1], s[2], s[3]};
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 16; ++j) {
      int k = (first[r] + stride[r] * j) % 16;
      // Registers turn a, d, c, b: step j updates word (4 - j % 4) % 4.
      int ai = (4 - j % 4) % 4;
      // The other three registers follow the updated one cyclically: step 1 updates d from a, b,
      // c. The constant index runs from 1 in the first step to 3 * 16 + 15 + 1 = 64 in the last.
      rounds[r](&v[ai], v[(ai + 1) % 4], v[(ai + 2) % 4], v[(ai + 3) % 4], load_word(bytes + 4 * k),
                shifts[r][j % 4], RFC1321Step4T(static_cast<u32>(r * 16 + j + 1)));
    }
  }
  for (int i = 0; i < 4; ++i) s[i] += v[i];

  RFC1321Context context;
  RFC1321Load(&context);
  RFC1321Transform(&context, block.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(context.state[i], s[i]) << i;
  EXPECT_EQ(context.bitCountLow, 0u);  // the transform alone counts nothing
}

}  // namespace

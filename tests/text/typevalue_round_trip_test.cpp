// Every value written as text reads back as itself under the same type.
#include <ktrbas/support/network.h>
#include <ktrbas/text/typevalue.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Writes value as text and reads the text back; false (with a message) when
// any step fails or the value changes.
template <typename T>
::testing::AssertionResult survives(T value, u32 type) {
  // 64 bytes exceed the largest room an integer code asks for, 33 with the NUL, so a refusal for
  // lack of room cannot be mistaken for a lost value.
  char text[64];
  u32 size = sizeof text;
  s32 status = XLTTypeValueToUTF8(&value, sizeof value, text, &size, type);
  if (status != 0) return ::testing::AssertionFailure() << "to text: " << status;
  T back{};
  // Goes in as the room and comes back as the bytes stored. Checking it as well catches a reader
  // that stores a narrower type, whose missing bytes the zeroed back could hide.
  u32 backSize = sizeof back;
  status = XLTUTF8ToTypeValue(text, &back, &backSize, type);
  if (status != 0) return ::testing::AssertionFailure() << "from " << text << ": " << status;
  if (backSize != sizeof back || std::memcmp(&back, &value, sizeof value) != 0) {
    return ::testing::AssertionFailure() << text << " read back differently";
  }
  return ::testing::AssertionSuccess();
}

// The flags that read back what they write, for the codes up to 32 bits.
constexpr u32 kReadableFlags[] = {0, 0x200, 0x300, 0x400};

// The low byte of the code picks the type and the flag sits above it, so 5 | 0x400 is 0x405, an
// unsigned byte in hex. The counters are int because an s8 counter could never pass 127 and end
// its loop.
TEST(TypeValueRoundTrip, EveryEightAndSixteenBitValue) {
  for (u32 flags : kReadableFlags) {
    SCOPED_TRACE(flags);
    for (int v = -128; v <= 127; ++v) ASSERT_TRUE(survives(static_cast<s8>(v), 1 | flags));
    for (int v = 0; v <= 255; ++v) ASSERT_TRUE(survives(static_cast<u8>(v), 5 | flags));
    for (int v = -32768; v <= 32767; ++v) ASSERT_TRUE(survives(static_cast<s16>(v), 2 | flags));
    for (int v = 0; v <= 65535; ++v) ASSERT_TRUE(survives(static_cast<u16>(v), 6 | flags));
  }
  // Only these two can survive: another value such as 2 is written as "false" and would come back
  // as FALSE.
  ASSERT_TRUE(survives<booln>(TRUE, 0));
  ASSERT_TRUE(survives<booln>(FALSE, 0));
}

// Returns the edges of T, both neighbours of every power of two and count random values. For s32
// with a count of 20000 that is 7 + 96 + 20000 values, some of them repeated.
template <typename T>
std::vector<T> boundaries_and_random(std::mt19937_64& random, size_t count) {
  using L = std::numeric_limits<T>;
  std::vector<T> values = {L::min(), static_cast<T>(L::min() + 1), 0, 1, static_cast<T>(L::max() - 1),
                           L::max()};
  if constexpr (L::is_signed) values.push_back(static_cast<T>(-1));
  // Every power of two and its neighbours.
  for (unsigned bit = 0; bit < sizeof(T) * 8; ++bit) {
    using U = std::make_unsigned_t<T>;
    // Shifting in the unsigned type lets the top bit be reached without signed overflow. For s32,
    // bit 31 gives 0x80000000, so p is the minimum, p - 1 the maximum and p + 1 the minimum plus
    // one.
    const U p = static_cast<U>(U{1} << bit);
    values.push_back(static_cast<T>(p));
    values.push_back(static_cast<T>(static_cast<U>(p - 1)));
    values.push_back(static_cast<T>(static_cast<U>(p + 1)));
  }
  for (size_t i = 0; i < count; ++i) values.push_back(static_cast<T>(random()));
  return values;
}

TEST(TypeValueRoundTrip, ThirtyTwoBitBoundariesAndRandomValues) {
  // The fixed seed makes a failure repeatable, while sharing one generator across the loops gives
  // each flag and type different random values.
  std::mt19937_64 random(0x5EED);
  for (u32 flags : kReadableFlags) {
    SCOPED_TRACE(flags);
    for (s32 v : boundaries_and_random<s32>(random, 20000)) ASSERT_TRUE(survives(v, 3 | flags)) << v;
    for (u32 v : boundaries_and_random<u32>(random, 20000)) ASSERT_TRUE(survives(v, 7 | flags)) << v;
  }
}

TEST(TypeValueRoundTrip, SixtyFourBitBoundariesAndRandomValues) {
  std::mt19937_64 random(0xC0FFEE);
  // 64-bit values are written in decimal whatever the flag, so they read back
  // under the decimal forms.
  for (u32 flags : {0u, 0x300u}) {
    SCOPED_TRACE(flags);
    for (s64 v : boundaries_and_random<s64>(random, 20000)) ASSERT_TRUE(survives(v, 4 | flags)) << v;
    for (u64 v : boundaries_and_random<u64>(random, 20000)) ASSERT_TRUE(survives(v, 8 | flags)) << v;
  }
}

TEST(TypeValueRoundTrip, LanguageIdsAndAddresses) {
  ASSERT_EQ(IPSuptAttach(), TRUE);  // for the IPv4 code
  // An id with no text of its own is written as "en_US", as 0x412 is, and could not be told apart
  // afterwards, so the list keeps to ids that come back.
  for (u32 id : {0x404u, 0x407u, 0x409u, 0x40Au, 0x40Cu, 0x411u, 0x416u, 0x804u, 0x809u, 0x812u}) {
    ASSERT_TRUE(survives(id, 10)) << id;
  }
  std::mt19937 random(7);
  // The explicit u32 matters: the generator's result type may be wider than 32 bits, and a deduced
  // T would then pass the wrong value size.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(survives<u32>(random(), 15));
  ASSERT_TRUE(survives<u32>(0, 15));
  ASSERT_TRUE(survives<u32>(0xFFFFFFFFu, 15));
}

// Starts from text rather than from a double, since writing keeps three decimals and an arbitrary
// double would lose the rest.
TEST(TypeValueRoundTrip, ThreeDecimalDoublesKeepTheirText) {
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const s32 thousandths = static_cast<s32>(random() % 2000001) - 1000000;
    // Adding 1000 and dropping the first digit keeps leading zeros: -5007 gives "-5" and "1007",
    // hence "-5.007".
    std::string text = std::to_string(thousandths / 1000) + "." + std::to_string(std::abs(thousandths % 1000) + 1000).substr(1);
    // Between -999 and -1 the whole part is 0 and loses its sign, so -42 would otherwise read
    // "0.042".
    if (thousandths < 0 && thousandths > -1000) text = "-" + text;
    d64 value = 0;
    u32 size = sizeof value;
    ASSERT_EQ(XLTUTF8ToTypeValue(text.c_str(), &value, &size, 9), 0) << text;
    char back[64];
    u32 backSize = sizeof back;
    ASSERT_EQ(XLTTypeValueToUTF8(&value, 8, back, &backSize, 9), 0);
    ASSERT_EQ(std::string(back), text);
  }
}

TEST(TypeValueRoundTrip, BytesAndStrings) {
  std::mt19937 random(3);
  for (u32 type : {12u, 0x40Cu, 16u}) {
    // Starts at 1 because an empty array has no text under code 12, and stops at 63 because code
    // 16 writes no more bytes than that.
    for (size_t n = 1; n <= 63; ++n) {
      std::vector<u8> bytes(n);
      for (u8& b : bytes) b = static_cast<u8>(random());
      // The list form is the longest, five characters a byte as in "0x01,".
      std::vector<char> text(5 * n + 1);
      u32 size = static_cast<u32>(text.size());
      ASSERT_EQ(XLTTypeValueToUTF8(bytes.data(), static_cast<u32>(n), text.data(), &size, type), 0);
      std::vector<u8> back(n);
      u32 backSize = static_cast<u32>(n);
      ASSERT_EQ(XLTUTF8ToTypeValue(text.data(), back.data(), &backSize, type), 0) << text.data();
      ASSERT_EQ(backSize, n);
      ASSERT_EQ(back, bytes);
    }
  }
  // The last text needs a surrogate pair in the 16-bit units of code 14, and the empty one must
  // still give a terminated value.
  const char* texts[] = {"", "plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80 smile"};
  for (const char* t : texts) {
    for (u32 type : {13u, 14u}) {
      std::vector<u8> value(64);
      u32 valueSize = static_cast<u32>(value.size());
      ASSERT_EQ(XLTUTF8ToTypeValue(t, value.data(), &valueSize, type), 0) << t;
      char text[64];
      u32 size = sizeof text;
      ASSERT_EQ(XLTTypeValueToUTF8(value.data(), valueSize, text, &size, type), 0) << t;
      EXPECT_STREQ(text, t);
    }
  }
}

}  // namespace

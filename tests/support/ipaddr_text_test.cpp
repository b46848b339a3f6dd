/*
 * Tests the conversions between dotted text and IPv4 addresses held in network byte order. Parsing
 * is checked against a table of accepted and refused spellings, formatting against exact texts and
 * buffer sizes, and both together by a round trip over many values. The conversions depend on
 * process-wide IP support, which the fixture attaches before each test and one test detaches on
 * purpose. Statuses are 0 for success, -1 for text that is no address, 2 for a null argument, 16
 * for too small a buffer and 17 while detached.
 */
#include <ktrbas/support/network.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

namespace {

// The network-order u32 whose bytes in memory are a.b.c.d.
u32 addr(unsigned a, unsigned b, unsigned c, unsigned d) {
  // Copying the bytes keeps a first in memory on any host, whereas building the number with shifts
  // would depend on its byte order.
  const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                  static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
  u32 value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The conversions answer only while the IP support is attached.
class IpAddrText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(IPSuptAttach(), TRUE); }
};

struct ParseCase {
  const char* text;
  s32 status;
  u32 address;  // checked when status is 0
};

TEST_F(IpAddrText, TextToNetworkCases) {
  // Both strings are named variables because the table keeps pointers into them, which must stay
  // valid until the loop ends.
  const std::string manyZeros = std::string(200, '0') + "7.0.0.1";
  const std::string longJunk(1000, '9');
  const ParseCase cases[] = {
      {"192.168.10.1", 0, addr(192, 168, 10, 1)},
      // Leading zeros never make an octet octal.
      {"192.168.010.001", 0, addr(192, 168, 10, 1)},
      {"010.001.000.255", 0, addr(10, 1, 0, 255)},
      {"0.0.0.0", 0, addr(0, 0, 0, 0)},
      {"00.000.0.00", 0, addr(0, 0, 0, 0)},
      {"08.09.0019.099", 0, addr(8, 9, 19, 99)},
      {manyZeros.c_str(), 0, addr(7, 0, 0, 1)},
      // Every "x" is dropped, so a hexadecimal prefix reads as decimal.
      {"0x10.1.1.1", 0, addr(10, 1, 1, 1)},
      {"1x.2.3.4x", 0, addr(1, 2, 3, 4)},
      // The all-ones address, which the system parser reports like an error.
      {"255.255.255.255", 0, 0xFFFFFFFFu},
      {"0xff.0xff.0xff.0xff", 0, 0xFFFFFFFFu},
      {"0XFF.0xFf.0XfF.0xff", 0, 0xFFFFFFFFu},
      {"255.255.255.0255", 0, 0xFFFFFFFFu},
      // Short forms follow the system parser.
      {"1.2.3", 0, addr(1, 2, 0, 3)},
      {"127.1", 0, addr(127, 0, 0, 1)},
      {"4294967295", 0, 0xFFFFFFFFu},
      {"1.2.3.4 anything", 0, addr(1, 2, 3, 4)},
      {"1.2.3.4\n", 0, addr(1, 2, 3, 4)},
      // Not addresses.
      {"", -1, 0},
      {"x", -1, 0},
      {" 1.2.3.4", -1, 0},
      {"1.2.3.256", -1, 0},
      {"256.1.1.1", -1, 0},
      {"1.2.3.4.5", -1, 0},
      {"1..2.3", -1, 0},
      {"1.2.3.", -1, 0},
      {"-1.2.3.4", -1, 0},
      {"a.b.c.d", -1, 0},
      {"ff.ff.ff.ff", -1, 0},
      {"0xff.0xff.0xff.0xfe", -1, 0},
      {"255.255.255.255.", -1, 0},
      {"1.2.3.4garbage", -1, 0},
      {longJunk.c_str(), -1, 0},
  };
  for (const ParseCase& c : cases) {
    // Labels a failure with its input, cut to 40 characters because one case is 1000 long.
    SCOPED_TRACE(std::string(c.text).substr(0, 40));
    // A recognisable start value, so an address that was not written does not pass for a parsed
    // one.
    u32 out = 0x5A5A5A5Au;
    EXPECT_EQ(IPAddrASCIIToNetwork(c.text, &out), c.status);
    if (c.status == 0) {
      EXPECT_EQ(out, c.address);
    }
  }
}

TEST_F(IpAddrText, NullArguments) {
  u32 out = 0;
  EXPECT_EQ(IPAddrASCIIToNetwork(nullptr, &out), 2);
  EXPECT_EQ(IPAddrASCIIToNetwork("1.2.3.4", nullptr), 2);
  char buffer[16];
  EXPECT_EQ(IPAddrNetworkToASCII(addr(1, 2, 3, 4), buffer, nullptr), 2);
}

TEST_F(IpAddrText, NetworkToTextWritesDottedQuad) {
  struct {
    u32 address;
    const char* text;
  } cases[] = {
      {addr(0, 0, 0, 0), "0.0.0.0"},
      {addr(192, 168, 10, 1), "192.168.10.1"},
      {addr(10, 0, 0, 255), "10.0.0.255"},
      {0xFFFFFFFFu, "255.255.255.255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[16];
    u32 size = sizeof buffer;
    EXPECT_EQ(IPAddrNetworkToASCII(c.address, buffer, &size), 0);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(size, std::strlen(c.text) + 1);
  }
}

TEST_F(IpAddrText, NetworkToTextSizeProtocol) {
  const u32 address = addr(172, 16, 1, 20);  // "172.16.1.20": 12 bytes with its NUL
  // A null buffer with size 0 asks for the need alone: status 16, and size becomes 12.
  u32 size = 0;
  EXPECT_EQ(IPAddrNetworkToASCII(address, nullptr, &size), 16);
  EXPECT_EQ(size, 12u);

  // One byte short: nothing written, the need reported.
  std::array<char, 20> guarded;
  // The text goes in at offset 4, so its 12 bytes fill indexes 4 to 15. The four '#' on either
  // side reveal a write before or past the buffer.
  guarded.fill('#');
  size = 11;
  EXPECT_EQ(IPAddrNetworkToASCII(address, guarded.data() + 4, &size), 16);
  EXPECT_EQ(size, 12u);
  for (char c : guarded) EXPECT_EQ(c, '#');

  // Exactly the need: written, nothing past it.
  size = 12;
  EXPECT_EQ(IPAddrNetworkToASCII(address, guarded.data() + 4, &size), 0);
  EXPECT_STREQ(guarded.data() + 4, "172.16.1.20");
  EXPECT_EQ(size, 12u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(guarded[i], '#');
  for (size_t i = 16; i < guarded.size(); ++i) EXPECT_EQ(guarded[i], '#');
}

TEST_F(IpAddrText, AddressesSurviveTextAndBack) {
  // The fixed seed makes each run test the same values, so a failure can be repeated.
  std::mt19937 random(20261222);
  std::array<u32, 4100> values{};
  values[0] = 0;
  values[1] = 0xFFFFFFFFu;
  // Fills indexes 2 to 769 with three blocks of 256: the same octet four times, the last octet
  // alone and the first octet alone. That takes each octet value through the text form; the
  // remaining 3330 places get random addresses.
  for (unsigned i = 0; i < 256; ++i) {
    values[2 + i] = addr(i, i, i, i);
    values[258 + i] = addr(0, 0, 0, i);
    values[514 + i] = addr(i, 0, 0, 0);
  }
  for (size_t i = 770; i < values.size(); ++i) values[i] = random();
  for (u32 value : values) {
    char buffer[16];
    u32 size = sizeof buffer;
    ASSERT_EQ(IPAddrNetworkToASCII(value, buffer, &size), 0);
    // The complement differs from value in every bit, so back can match only if the parser wrote
    // it.
    u32 back = ~value;
    ASSERT_EQ(IPAddrASCIIToNetwork(buffer, &back), 0) << buffer;
    ASSERT_EQ(back, value) << buffer;
  }
}

TEST_F(IpAddrText, RefusedWhileIpSupportIsDetached) {
  // While detached, both directions must return 17 and leave address, text and size as they were,
  // hence the marked start values.
  IPSuptDetach();
  u32 out = 0x5A5A5A5Au;
  char buffer[16] = "untouched";
  u32 size = sizeof buffer;
  EXPECT_EQ(IPAddrASCIIToNetwork("1.2.3.4", &out), 17);
  EXPECT_EQ(IPAddrNetworkToASCII(addr(1, 2, 3, 4), buffer, &size), 17);
  EXPECT_EQ(out, 0x5A5A5A5Au);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(size, sizeof buffer);
  // Attaching again must bring the conversions back within the same process.
  ASSERT_EQ(IPSuptAttach(), TRUE);
  EXPECT_EQ(IPAddrASCIIToNetwork("1.2.3.4", &out), 0);
  EXPECT_EQ(out, addr(1, 2, 3, 4));
}

}  // namespace

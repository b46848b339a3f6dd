/*
 * Tests the conversions between binary addresses and text, and the calls that append addresses to
 * a caller's list. A size goes in as the room available and comes back as the size needed, with
 * status 16 when the room was too small, so a caller can ask first and allocate afterwards. The
 * list calls treat their count in a similar way, moving it on even for entries that did not fit.
 * Status 271 stands for a value that is refused and 2 for a required pointer that is null.
 */
#include <ktrbas/support/network.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class AddressText : public ::testing::Test {
 protected:
  // This runs before each test with no detach in between, so attaching must answer TRUE also when
  // the support is already attached.
  void SetUp() override { ASSERT_EQ(IPSuptAttach(), TRUE); }
};

// Family 1 goes with 4 bytes and family 2 with 16; other pairings are refused with 271.
struct ToTextCase {
  u32 family;
  std::vector<u8> bytes;
  s32 status;
  const char* text;  // when status is 0
};

TEST_F(AddressText, BinaryToText) {
  const ToTextCase cases[] = {
      {1, {192, 168, 10, 1}, 0, "192.168.10.1"},
      {1, {0, 0, 0, 0}, 0, "0.0.0.0"},
      {1, {255, 255, 255, 255}, 0, "255.255.255.255"},
      {2, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, 0, "2001:db8::5"},
      {2, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, "fe80::1"},
      {2, std::vector<u8>(16, 0), 0, "::"},
      {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}, 0, "::ffff:10.0.0.1"},
      {2, std::vector<u8>(16, 0xff), 0, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      // A length that does not match the family, or an unknown family.
      {2, {127, 0, 0, 1}, 271, nullptr},
      {1, std::vector<u8>(16, 0), 271, nullptr},
      {1, {1, 2, 3}, 271, nullptr},
      {0, {1, 2, 3, 4}, 271, nullptr},
      {3, {1, 2, 3, 4}, 271, nullptr},
  };
  for (const ToTextCase& c : cases) {
    // Refused rows have no text, and a null pointer cannot serve as the trace message.
    SCOPED_TRACE(c.text ? c.text : "refused");
    char buffer[64];
    u32 size = sizeof buffer;
    ASSERT_EQ(InetAddrNetworkToUTF8(c.family, c.bytes.data(), static_cast<u32>(c.bytes.size()), buffer, &size),
              c.status);
    if (c.status != 0) continue;
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(size, std::strlen(c.text) + 1);
    // Exactly the room needed works; one byte less asks for it.
    u32 needed = size;
    EXPECT_EQ(StdInetAddrNetworkToUTF8(c.family, c.bytes.data(), static_cast<u32>(c.bytes.size()), buffer, &size), 0);
    size = needed - 1;
    // The refill lets the check below show that a call without enough room leaves the start of the
    // buffer alone.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(InetAddrNetworkToUTF8(c.family, c.bytes.data(), static_cast<u32>(c.bytes.size()), buffer, &size), 16);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(buffer[0], '#');
    // Asking for the size with no buffer also gives 16, not 0; callers must take that status as
    // the answer to their question.
    size = 0;
    EXPECT_EQ(InetAddrNetworkToUTF8(c.family, c.bytes.data(), static_cast<u32>(c.bytes.size()), nullptr, &size), 16);
    EXPECT_EQ(size, needed);
  }
  u8 bytes[4] = {1, 2, 3, 4};
  char buffer[16];
  u32 size = sizeof buffer;
  EXPECT_EQ(InetAddrNetworkToUTF8(1, nullptr, 4, buffer, &size), 2);
  EXPECT_EQ(InetAddrNetworkToUTF8(1, bytes, 4, buffer, nullptr), 2);
}

struct ToBinaryCase {
  u32 family;
  const char* text;
  s32 status;
  std::vector<u8> bytes;  // when status is 0
};

TEST_F(AddressText, TextToBinary) {
  const ToBinaryCase cases[] = {
      {1, "10.1.0.255", 0, {10, 1, 0, 255}},
      {1, "255.255.255.255", 0, {255, 255, 255, 255}},
      {2, "2001:db8::5", 0, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
      {2, "::1", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {2, "::ffff:1.2.3.4", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 1, 2, 3, 4}},
      {1, "2001:db8::5", 271, {}},
      {2, "10.1.0.1", 271, {}},
      {1, "1.2.3", 271, {}},
      {1, "", 271, {}},
      {2, "2001:db8::5::1", 271, {}},
      {1, "300.1.1.1", 271, {}},
      {0, "1.2.3.4", 271, {}},
      {4, "1.2.3.4", 271, {}},
  };
  for (const ToBinaryCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The array is longer than the 16 bytes of the largest address, so the byte just after the
    // result, index 4 or 16, can show an overrun.
    u8 bytes[20];
    std::memset(bytes, 0xAA, sizeof bytes);
    u32 size = sizeof bytes;
    ASSERT_EQ(InetAddrUTF8ToNetwork(c.family, c.text, bytes, &size), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(size, c.bytes.size());
    EXPECT_EQ(std::vector<u8>(bytes, bytes + size), c.bytes);
    EXPECT_EQ(bytes[size], 0xAA);
    // With room for 3 bytes where 4 are needed, the status is 16 and the size is raised back to 4.
    u32 small = size - 1;
    EXPECT_EQ(StdInetAddrUTF8ToNetwork(c.family, c.text, bytes, &small), 16);
    EXPECT_EQ(small, size);
    u32 query = 0;
    EXPECT_EQ(InetAddrUTF8ToNetwork(c.family, c.text, nullptr, &query), 16);
    EXPECT_EQ(query, size);
  }
  u32 size = 4;
  u8 bytes[4];
  EXPECT_EQ(InetAddrUTF8ToNetwork(1, nullptr, bytes, &size), 2);
  EXPECT_EQ(InetAddrUTF8ToNetwork(1, "1.2.3.4", bytes, nullptr), 2);
}

TEST_F(AddressText, AddingMovesTheCountEvenWhenTheEntryDoesNotFit) {
  // The list has three entries but the calls are told two, so a write past the capacity would land
  // in the third and be seen.
  InetAddrStr list[3];
  std::memset(list, 0x5A, sizeof list);
  u32 count = 0;
  EXPECT_EQ(InetAddrStrListAddAddrStr(1, "10.0.0.1", list, 2, &count), 0);
  // The other 12 bytes are zero, which is why the text ends in "::".
  u8 v6[16] = {0x20, 0x01, 0x0d, 0xb8};
  EXPECT_EQ(InetAddrStrListAddAddrBin(2, v6, 16, list, 2, &count), 0);
  EXPECT_EQ(InetAddrStrListAddAddrStr(1, "10.0.0.2", list, 2, &count), 16);
  EXPECT_EQ(InetAddrStrListAddAddrBin(2, v6, 16, list, 2, &count), 16);
  // Four adds were made and two of them fitted; the count tells the caller how long the list
  // should have been.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(list[0].family, 1);
  EXPECT_EQ(list[0].reserved, 0);
  EXPECT_STREQ(list[0].text, "10.0.0.1");
  EXPECT_EQ(list[1].family, 2);
  EXPECT_STREQ(list[1].text, "2001:db8::");
  EXPECT_EQ(list[2].family, 0x5A5A);  // past the capacity: never written
  // Without a list only the count moves.
  EXPECT_EQ(InetAddrStrListAddAddrStr(1, nullptr, nullptr, 0, &count), 0);
  // With no list nothing is converted, so even an unknown family and a null address are accepted
  // and counted.
  EXPECT_EQ(InetAddrStrListAddAddrBin(9, nullptr, 0, nullptr, 0, &count), 0);
  EXPECT_EQ(count, 6u);
  // A conversion that fails leaves entry and count alone.
  count = 0;
  // The count is 0 again, so there is room and the conversion is really tried; 4 bytes do not make
  // a family 2 address.
  EXPECT_EQ(InetAddrStrListAddAddrBin(2, v6, 4, list, 2, &count), 271);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(InetAddrStrListAddAddrStr(1, "x", list, 2, nullptr), 2);
  EXPECT_EQ(InetAddrStrListAddAddrStr(1, nullptr, list, 2, &count), 2);
}

TEST_F(AddressText, AnOverlongTextIsCutToItsField) {
  InetAddrStr list[1];
  const std::string text(400, 'a');
  u32 count = 0;
  // The text is stored as given without being checked as an address, and cutting it is not
  // reported: the status is 0, with 255 characters kept out of 400.
  EXPECT_EQ(InetAddrStrListAddAddrStr(2, text.c_str(), list, 1, &count), 0);
  EXPECT_EQ(std::strlen(list[0].text), 255u);
}

TEST_F(AddressText, IPv4TextListEntries) {
  IPAddrStr texts[2];
  std::memset(texts, '#', sizeof texts);
  u32 count = 0;
  const u8 a[4] = {255, 255, 255, 255};
  const u8 b[4] = {10, 0, 0, 1};
  u32 first, second;
  // Copying the bytes keeps them in network order in memory whatever the byte order of the
  // machine; a numeric constant would not.
  std::memcpy(&first, a, 4);
  std::memcpy(&second, b, 4);
  EXPECT_EQ(IPAddrStrListAddAddr(first, texts, 1, &count), 0);
  // The capacity given is 1 although the array has two entries, so the untouched second entry
  // proves that the limit was kept.
  EXPECT_EQ(IPAddrStrListAddAddr(second, texts, 1, &count), 16);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(texts[0].text, "255.255.255.255");
  EXPECT_EQ(texts[1].text[0], '#');
  EXPECT_EQ(IPAddrStrListAddAddr(second, nullptr, 0, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(IPAddrStrListAddAddr(second, texts, 1, nullptr), 2);
}

TEST_F(AddressText, ListCallsCheckTheirArguments) {
  u32 count = 0;
  InetAddrStr list[1];
  EXPECT_EQ(GetInetAddrStrList(3, &count, list), 271);
  // Read as a signed number this family would be -1 and would pass a plain upper limit check.
  EXPECT_EQ(GetInetAddrStrList(0xFFFFFFFFu, &count, list), 271);
  EXPECT_EQ(GetInetAddrStrList(0, nullptr, list), 2);
  EXPECT_EQ(GetIPAddrStrList(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(OSGetIPAddrStrList(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(GetInetAddrStrListIPv4(list, 1, nullptr), 2);
  EXPECT_EQ(GetInetAddrStrListIPv6(list, 1, nullptr), 2);
  EXPECT_EQ(GetDNSSuffixName(nullptr, nullptr), 2);
  EXPECT_EQ(OSIPSuptAPIAttach(), 0);
  OSIPSuptAPIDetach();
  EXPECT_EQ(OSCheckInterfaceIPv6AddrUse(-1, nullptr), TRUE);
  EXPECT_EQ(OSCheckInterfaceIPv6AddrUse(-1, "lo"), TRUE);  // flags unreadable
}

}  // namespace

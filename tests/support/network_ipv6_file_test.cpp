// IPv6 addresses as the simulated machine's "/proc/net/if_inet6" lists them.
// Its interface names are unknown to the kernel, so their flags cannot be
// read and every address takes part, except those of the real loopback.
#include <ktrbas/support/network.h>

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/sim_machine.h"

namespace {

// Writes made-up interface lines into the simulated machine and checks both ways of reading them
// back: the addrinfo chain from OSGetAddrInfoListIPv6 and the caller's array filled by
// GetInetAddrStrListIPv6. The file has to be added before the call, as a call without it finds no
// addresses. Most tests reach the array form through one helper, which returns the texts as a
// vector so that order and content are compared in one step. The chain belongs to the caller and
// goes back through OSFreeAddrInfoList.
constexpr const char* kFile = "/proc/net/if_inet6";

// The count may be larger than the capacity when the array is too short, so the loop stops at
// whichever is smaller: with capacity 2 and three addresses, count is 3 but two entries are read.
// The extra element keeps data() a real pointer even for capacity 0.
std::vector<std::string> listed(u32 capacity, s32* status, u32* count) {
  std::vector<InetAddrStr> list(capacity + 1);
  *count = 0;
  *status = GetInetAddrStrListIPv6(list.data(), capacity, count);
  std::vector<std::string> texts;
  for (u32 i = 0; i < *count && i < capacity; ++i) {
    EXPECT_EQ(list[i].family, INET_ADDR_FAMILY_IPV6);
    texts.push_back(list[i].text);
  }
  return texts;
}

class IPv6File : public ::testing::Test {
 protected:
  // The simulated machine is a member, so it already exists when the attach runs. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(IPSuptAttach(), TRUE); }
  ktr::testkit::SimMachine sim;
};

TEST_F(IPv6File, GlobalThenSiteLocalThenLinkLocalEachInFileOrder) {
  sim.machine.files().add_text(kFile,
                               "fe800000000000000000000000000001 02 40 20 80   simeth0\n"
                               "20010db8000000000000000000000005 02 40 00 80   simeth0\n"
                               "fec00000000000000000000000000007 03 40 40 80   simeth1\n"
                               "febf0000000000000000000000000009 03 40 20 80   simeth1\n"
                               "fe800000000000000000000000000002 03 40 20 80   simeth1\n"
                               "20010db80000000000000000000000aa 03 40 00 80   simeth1\n"
                               "feff0000000000000000000000000003 03 40 40 80   simeth1\n");
  s32 status = -99;
  u32 count = 0;
  // Link-local is fe80::/10, which reaches up to febf, and site-local is fec0::/10, which reaches
  // up to feff; hence febf::9 sorts with fe80::1 and feff::3 with fec0::7. Inside a group the file
  // order stays: fe80::1, febf::9, fe80::2, not numeric order. The scope field agrees with the
  // prefix on every line, so this test does not tell which of the two decides.
  EXPECT_EQ(listed(8, &status, &count),
            (std::vector<std::string>{"2001:db8::5", "2001:db8::aa", "fec0::7", "feff::3", "fe80::1", "febf::9",
                                      "fe80::2"}));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 7u);
}

TEST_F(IPv6File, TheSpecifiedExampleOrder) {
  sim.machine.files().add_text(kFile,
                               "fe800000000000000000000000000001 02 40 20 80 simeth0\n"
                               "20010db8000000000000000000000005 02 40 00 80 simeth0\n"
                               "fec00000000000000000000000000007 02 40 40 80 simeth0\n");
  s32 status = -99;
  u32 count = 0;
  EXPECT_EQ(listed(3, &status, &count), (std::vector<std::string>{"2001:db8::5", "fec0::7", "fe80::1"}));
  EXPECT_EQ(status, 0);
  // Too short: the first ones in order, and the full count.
  EXPECT_EQ(listed(2, &status, &count), (std::vector<std::string>{"2001:db8::5", "fec0::7"}));
  // 16 reports the short array, yet two entries are filled and count still gives the 3 needed.
  EXPECT_EQ(status, 16);
  EXPECT_EQ(count, 3u);
  u32 counted = 0;
  // No array and capacity 0 is a pure size query: it returns 0, not 16, and still counts all
  // three.
  EXPECT_EQ(GetInetAddrStrListIPv6(nullptr, 0, &counted), 0);
  EXPECT_EQ(counted, 3u);
}

TEST_F(IPv6File, MalformedLinesAndTheLoopbackAreSkipped) {
  // Well formed except for its length, so only that can rule it out. The good line after it shows
  // that reading resumes at the next newline and not in the middle of the long one.
  const std::string overlong = "20010db8000000000000000000000001 02 40 00 80 " + std::string(400, 'x') + "\n";
  sim.machine.files().add_text(kFile,
                               "00000000000000000000000000000001 01 80 10 80 lo\n"  // the real loopback
                               "20010db800000000000000000000001 02 40 00 80 simeth0\n"   // 31 digits
                               "20010db80000000000000000000000011 02 40 00 80 simeth0\n"  // 33 digits
                               "20010db800000000000000000000zz01 02 40 00 80 simeth0\n"  // not hex
                               "20010db8000000000000000000000002 02 40 00\n"            // fields missing
                               "\n" +
                                   overlong +
                                   "20010db8000000000000000000000003 02 40 00 80 simeth0\n"
                                   "20010db8000000000000000000000004 zz 40 00 80 simeth0\n");
  s32 status = -99;
  u32 count = 0;
  EXPECT_EQ(listed(8, &status, &count), (std::vector<std::string>{"2001:db8::3"}));
  EXPECT_EQ(status, 0);
}

TEST_F(IPv6File, NoFileMeansNoIPv6AndNoError) {
  // Starts as a non-null value so that the null check proves the call wrote the pointer.
  struct addrinfo* head = reinterpret_cast<struct addrinfo*>(1);
  EXPECT_EQ(OSGetAddrInfoListIPv6(&head), 0);
  EXPECT_EQ(head, nullptr);
  s32 status = -99;
  u32 count = 5;
  EXPECT_TRUE(listed(4, &status, &count).empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(OSGetAddrInfoListIPv6(nullptr), 2);
}

TEST_F(IPv6File, RecordsAreAddressInfoWithTheirSocketAddress) {
  sim.machine.files().add_text(kFile,
                               "20010db8000000000000000000000005 02 40 00 80 simeth0\n"
                               "fe800000000000000000000000000001 02 40 20 80 simeth0\n");
  struct addrinfo* head = nullptr;
  ASSERT_EQ(OSGetAddrInfoListIPv6(&head), 0);
  ASSERT_NE(head, nullptr);
  int records = 0;
  for (struct addrinfo* r = head; r != nullptr; r = r->ai_next, ++records) {
    EXPECT_EQ(r->ai_family, AF_INET6);
    // The size of sockaddr_in6: 2 bytes family, 2 port, 4 flow information, 16 address and 4 scope
    // id.
    EXPECT_EQ(r->ai_addrlen, 28u);
    EXPECT_EQ(r->ai_flags, 0);
    EXPECT_EQ(r->ai_socktype, 0);
    EXPECT_EQ(r->ai_protocol, 0);
    EXPECT_EQ(r->ai_canonname, nullptr);
    auto* address = reinterpret_cast<struct sockaddr_in6*>(r->ai_addr);
    EXPECT_EQ(address->sin6_family, AF_INET6);
    EXPECT_EQ(address->sin6_port, 0);
    // Zero for the link-local address too, so a record does not say which interface it came from.
    EXPECT_EQ(address->sin6_scope_id, 0u);
    // The socket address lies directly behind its addrinfo in the same block, so a record is one
    // allocation and must not be freed in two parts.
    EXPECT_EQ(reinterpret_cast<char*>(address), reinterpret_cast<char*>(r) + sizeof(struct addrinfo));
  }
  EXPECT_EQ(records, 2);
  auto* first = reinterpret_cast<struct sockaddr_in6*>(head->ai_addr);
  // Address bytes are in network order: 2001:db8::5 begins with 0x20 and ends with 0x05.
  EXPECT_EQ(first->sin6_addr.s6_addr[0], 0x20);
  EXPECT_EQ(first->sin6_addr.s6_addr[15], 0x05);
  OSFreeAddrInfoList(head);
  OSFreeAddrInfoList(nullptr);
  EXPECT_EQ(OSAllocAddrInfoIPv6(nullptr), nullptr);
}

TEST_F(IPv6File, MemoryFailuresGiveAnEmptyListAnd272) {
  sim.machine.files().add_text(kFile,
                               "20010db8000000000000000000000005 02 40 00 80 simeth0\n"
                               "fe800000000000000000000000000001 02 40 20 80 simeth0\n"
                               "fec00000000000000000000000000007 02 40 40 80 simeth0\n");
  struct addrinfo* head = nullptr;
  s32 status = 0;
  // Each failing run must leave head null, or the records built before the failure would be handed
  // out as a partial list. The run that ends the sweep succeeds, which is why status is 0 and the
  // list has to be freed afterwards.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] { status = OSGetAddrInfoListIPv6(&head); },
      [&](u32 k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(status, 272);
        EXPECT_EQ(head, nullptr);
      });
  EXPECT_EQ(allocations, 6u);  // a conversion and a record per address
  EXPECT_EQ(status, 0);
  OSFreeAddrInfoList(head);

  std::vector<InetAddrStr> list(3);
  u32 count = 0;
  ktr::test::sweep_allocation_failures(
      [&] {
        count = 0;
        status = GetInetAddrStrListIPv6(list.data(), 3, &count);
      },
      [&](u32) {
        EXPECT_EQ(status, 272);
        EXPECT_EQ(count, 0u);
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3u);
}

}  // namespace

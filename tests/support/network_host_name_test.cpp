/*
 * Tests the calls that give the host name, its DNS suffix and the addresses a name stands for. The
 * host name comes from a simulated kernel, and names are resolved from the test's own files inside
 * an isolated child process. The child sends its results back as named texts, which the parent
 * compares after the child has ended. Whether the IP support is attached is shared by the whole
 * process, so the test that detaches it has to attach it again.
 */
#include <ktrbas/support/network.h>

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testkit/netsvc_isolation.h"
#include "testkit/sim_machine.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::Isolated;

class HostName : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IPSuptAttach(), TRUE);
    // Seven characters, so the name needs 8 bytes with its terminator.
    sim.machine.kernel().nodename = "server1";
  }
  ktr::testkit::SimMachine sim;
};

TEST_F(HostName, IsCutToTheBufferWithTheSizeOfWhatWasStored) {
  // Both calls cut the name to fit and return 0, but they count differently: with room for 4 bytes
  // both store "ser", and GetIPHostName reports 4 with the terminator while GetIPFQDN reports 3
  // without it.
  struct Case {
    u32 capacity;
    const char* text;
    u32 hostNameSize;  // GetIPHostName
    u32 fqdnSize;      // GetIPFQDN
  };
  const Case cases[] = {{4, "ser", 4, 3}, {1, "", 1, 0}, {7, "server", 7, 6}, {8, "server1", 8, 7}, {64, "server1", 8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    u32 size = c.capacity;
    EXPECT_EQ(GetIPHostName(buffer, &size), 0);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(size, c.hostNameSize);
    // The byte just past the stated capacity must keep its mark; the largest capacity, 64, is
    // still inside the 80 bytes.
    EXPECT_EQ(buffer[c.capacity], '#');
    std::memset(buffer, '#', sizeof buffer);
    size = c.capacity;
    EXPECT_EQ(GetIPFQDN(buffer, &size), 0);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(size, c.fqdnSize);
    EXPECT_EQ(buffer[c.capacity], '#');
  }
}

TEST_F(HostName, ABufferWithoutRoomIsNotWritten) {
  char buffer[1] = {'#'};
  // No room at all is treated differently from little room: with a capacity of 1 the call stores
  // an empty text and succeeds, with 0 it gives 16 and GetIPHostName reports the 8 bytes needed.
  u32 size = 0;
  EXPECT_EQ(GetIPHostName(buffer, &size), 16);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(buffer[0], '#');
  size = 0;
  EXPECT_EQ(GetIPFQDN(buffer, &size), 16);
  EXPECT_EQ(buffer[0], '#');
  size = 4;
  EXPECT_EQ(GetIPHostName(nullptr, &size), 2);
  EXPECT_EQ(GetIPHostName(buffer, nullptr), 2);
  EXPECT_EQ(GetIPFQDN(nullptr, &size), 2);
}

TEST_F(HostName, AKernelThatDoesNotAnswerIsAFailure) {
  sim.machine.faults().fail(ktr::sim::Call::uname, "", EFAULT);
  char buffer[16];
  u32 size = sizeof buffer;
  EXPECT_EQ(GetIPHostName(buffer, &size), -1);
}

TEST_F(HostName, UCS2Forms) {
  ustring buffer[32];
  u32 size = sizeof buffer;
  ASSERT_EQ(UCS2GetIPHostName(buffer, &size), 0);
  // The size is in bytes, not characters: 8 units of two bytes each, terminator included.
  EXPECT_EQ(size, 16u);
  const char* expected = "server1";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], static_cast<ustring>(expected[i]));
  size = sizeof buffer;
  ASSERT_EQ(UCS2GetIPFQDN(buffer, &size), 0);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(buffer[6], u'1');
  // Four bytes hold two units. The wide form does not cut the name as the byte form does, but
  // refuses with 16.
  size = 4;
  EXPECT_EQ(UCS2GetIPHostName(buffer, &size), 16);
  // The FQDN form reads the name into a 256-byte buffer, the other into 64.
  sim.machine.kernel().nodename = std::string(64, 'n');
  size = sizeof buffer * 4;
  ustring wide[160];
  size = sizeof wide;
  ASSERT_EQ(UCS2GetIPHostName(wide, &size), 0);
  // The 64-byte buffer holds 63 characters and the terminator, so 64 units or 128 bytes come back
  // and the last character is lost.
  EXPECT_EQ(size, 128u);
  size = sizeof wide;
  ASSERT_EQ(UCS2GetIPFQDN(wide, &size), 0);
  // All 64 characters and the terminator make 65 units, or 130 bytes.
  EXPECT_EQ(size, 130u);
}

TEST(NetworkAttach, CallsBeforeTheIPSupportIsAttachedGive17) {
  // Other tests in the process may have attached the support, so the test makes its own starting
  // state.
  IPSuptDetach();
  char text[64];
  ustring wide[64];
  u32 size = sizeof text;
  u32 count = 4;
  InetAddrStr list[4];
  IPAddrStr texts[4];
  u8 bytes[16] = {127, 0, 0, 1};
  EXPECT_EQ(GetIPHostName(text, &size), 17);
  EXPECT_EQ(GetIPFQDN(text, &size), 17);
  EXPECT_EQ(UCS2GetIPHostName(wide, &size), 17);
  EXPECT_EQ(UCS2GetIPFQDN(wide, &size), 17);
  EXPECT_EQ(GetDNSSuffixName(text, &size), 17);
  EXPECT_EQ(GetInetAddrStrList(0, &count, list), 17);
  EXPECT_EQ(GetInetAddrStrListIPv4(list, 4, &count), 17);
  EXPECT_EQ(GetInetAddrStrListIPv6(list, 4, &count), 17);
  EXPECT_EQ(GetIPAddrStrList(nullptr, &count, texts), 17);
  EXPECT_EQ(InetAddrNetworkToUTF8(1, bytes, 4, text, &size), 17);
  EXPECT_EQ(InetAddrUTF8ToNetwork(1, "1.2.3.4", bytes, &size), 17);
  count = 0;
  EXPECT_EQ(InetAddrStrListAddAddrBin(1, bytes, 4, list, 4, &count), 17);
  // The count stays as it was because the refusal comes before anything is added.
  EXPECT_EQ(count, 0u);
  // The Std forms do not depend on it.
  size = sizeof text;
  EXPECT_EQ(StdInetAddrNetworkToUTF8(1, bytes, 4, text, &size), 0);
  EXPECT_STREQ(text, "127.0.0.1");
  size = sizeof bytes;
  EXPECT_EQ(StdInetAddrUTF8ToNetwork(2, "::1", bytes, &size), 0);
  count = 4;
  EXPECT_EQ(StdGetIPAddrStrList("10.0.0.1", &count, texts), 0);
  EXPECT_STREQ(texts[0].text, "10.0.0.1");
  // Tests that run later in this process may need the support attached.
  EXPECT_EQ(IPSuptAttach(), TRUE);
}

// Name resolution from a hosts file of the test's own, in private mount and
// network namespaces so that no query can leave the machine.
class NameResolution : public ::testing::Test {
 protected:
  std::map<std::string, std::string> resolve(const std::function<void(Isolated&)>& body) {
    files.write("hosts",
                "10.1.0.1 server1.example.test server1\n"
                "10.1.0.9 plainhost\n"
                "10.5.0.1 multihost\n"
                "10.5.0.2 multihost\n"
                "10.7.0.1 deep.sub.example.test deep\n");
    // Only the hosts file is consulted, so the answers do not depend on the machine's own
    // configuration.
    files.write("nsswitch.conf", "hosts: files\n");
    // This lets a name with several lines in the hosts file give all its addresses, which the
    // multihost cases need.
    files.write("host.conf", "multi on\n");
    auto result = ktr::testkit::run_isolated(CLONE_NEWNS | CLONE_NEWNET, [&](Isolated& child) {
      // The files are bound inside the child's own mount namespace, so the machine's real files
      // stay as they are outside it. If a bind fails, the child returns 1 and the parent's check
      // of the exit code reports it.
      if (!child.bind_over(files.file("hosts"), "/etc/hosts") ||
          !child.bind_over(files.file("nsswitch.conf"), "/etc/nsswitch.conf")) {
        return 1;
      }
      // A bind needs an existing target, and this file may not exist on every machine.
      if (::access("/etc/host.conf", F_OK) == 0 && !child.bind_over(files.file("host.conf"), "/etc/host.conf")) {
        return 1;
      }
      IPSuptAttach();
      body(child);
      return 0;
    }, ktr::testkit::LeakCheck::kCheck);
    EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
    return ktr::testkit::values_of(result.reports);
  }

  ktr::testkit::TempDir files;
  ktr::testkit::SimMachine sim;
};

// The host name comes from the simulated machine, which the child shares.
std::string suffix_of(u32 capacity, bool withBuffer) {
  // The result reads as status, size and then the suffix, or after a failure whether the buffer's
  // first byte was changed, as in "16 13 untouched".
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  u32 size = capacity;
  s32 status = GetDNSSuffixName(withBuffer ? buffer : nullptr, &size);
  std::string text = std::to_string(status) + " " + std::to_string(size);
  if (withBuffer && status == 0) text += " " + std::string(buffer);
  if (withBuffer && status != 0) text += buffer[0] == '#' ? " untouched" : " written";
  return text;
}

TEST_F(NameResolution, TheDNSSuffixFollowsTheFirstDotOfTheOfficialName) {
  // The suffix "example.test" has 12 characters, so 13 bytes are enough and 12 are not. Without a
  // buffer the size comes back with status 0. A name without a dot is no error and gives an empty
  // suffix of size 1, while an unknown host gives -1 and leaves the size alone.
  struct Case {
    const char* nodename;
    u32 capacity;
    bool withBuffer;
    const char* expected;
  };
  const Case cases[] = {
      {"server1", 64, true, "0 13 example.test"},
      {"server1", 13, true, "0 13 example.test"},
      {"server1", 12, true, "16 13 untouched"},
      {"server1", 0, false, "0 13"},
      {"deep", 64, true, "0 17 sub.example.test"},
      {"plainhost", 64, true, "0 1 "},
      {"unknownhost", 64, true, "-1 64 untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nodename) + " " + std::to_string(c.capacity));
    // The name has to be set before the child starts, since the child reads it.
    sim.machine.kernel().nodename = c.nodename;
    auto values = resolve([&](Isolated& child) { child.put("r", suffix_of(c.capacity, c.withBuffer)); });
    EXPECT_EQ(values["r"], c.expected);
  }
}

std::string texts_of(const char* name, u32 capacity) {
  // One entry more than the stated capacity is made and marked, so that a write past the capacity
  // shows up as "overrun".
  std::vector<IPAddrStr> texts(capacity + 1);
  for (IPAddrStr& t : texts) std::memset(t.text, '#', sizeof t.text);
  u32 count = capacity;
  s32 status = StdGetIPAddrStrList(name, &count, texts.data());
  std::string text = std::to_string(status) + " " + std::to_string(count);
  if (status != 0 && status != 16) return text;
  // With status 16 the count is larger than the capacity, so the loop needs both limits to stay
  // within the entries that were filled.
  for (u32 i = 0; i < count && i < capacity; ++i) text += " " + std::string(texts[i].text);
  if (texts[capacity].text[0] != '#') text += " overrun";
  return text;
}

TEST_F(NameResolution, StdListsTheAddressesANameStandsFor) {
  struct Case {
    const char* name;
    u32 capacity;
    const char* expected;  // status, count, texts
  };
  const Case cases[] = {
      {"server1", 4, "0 1 10.1.0.1"},
      {"multihost", 4, "0 2 10.5.0.1 10.5.0.2"},
      {"multihost", 1, "16 2 10.5.0.1"},
      {"192.168.10.1", 4, "0 1 192.168.10.1"},
      // Octets with leading zeros are decimal, as everywhere in the library.
      {"010.001.000.255", 4, "0 1 10.1.0.255"},
      {"127.1", 4, "0 1 127.0.0.1"},
      {"nonesuch", 4, "-1 4"},
  };
  // One child serves all cases. The capacity is part of the key because multihost is asked for
  // twice, with room for 4 and for 1.
  auto values = resolve([&](Isolated& child) {
    for (const Case& c : cases) child.put(std::string(c.name) + " " + std::to_string(c.capacity), texts_of(c.name, c.capacity));
    u32 count = 3;
    child.put("null name", std::to_string(StdGetIPAddrStrList(nullptr, &count, nullptr)));
    child.put("null count", std::to_string(StdGetIPAddrStrList("server1", nullptr, nullptr)));
    // Without a list a count of 0 gives status 0 and the number of addresses.
    count = 0;
    s32 status = StdGetIPAddrStrList("multihost", &count, nullptr);
    child.put("count only", std::to_string(status) + " " + std::to_string(count));
  });
  for (const Case& c : cases) {
    EXPECT_EQ(values[std::string(c.name) + " " + std::to_string(c.capacity)], c.expected) << c.name;
  }
  EXPECT_EQ(values["null name"], "2");
  EXPECT_EQ(values["null count"], "2");
  EXPECT_EQ(values["count only"], "0 2");
}

}  // namespace

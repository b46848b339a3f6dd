// Address lists from real interfaces, made by each test in a private network
// namespace: only the namespace's own addresses are ever seen, and nothing
// is sent anywhere.
#include <ktrbas/support/network.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "support/interface_socket.h"
#include "testkit/netsvc_isolation.h"

namespace {

using ktr::testkit::Isolated;
using Texts = std::vector<std::string>;

// The entries of an address string list as "4 text" or "6 text".
std::string entries(const InetAddrStr* list, u32 count) {
  // Anything unexpected is made visible in the text: an unknown family shows as "?" and a reserved
  // field that is not zero is tagged, so the comparisons with expected entries fail.
  std::string text;
  for (u32 i = 0; i < count; ++i) {
    if (i != 0) text += ",";
    text += (list[i].family == INET_ADDR_FAMILY_IPV4 ? "4 " : list[i].family == INET_ADDR_FAMILY_IPV6 ? "6 " : "? ");
    text += list[i].text;
    if (list[i].reserved != 0) text += "(reserved set)";
  }
  return text;
}

// Empty text gives no parts, not one empty part, so the size of the result is the number of
// entries.
Texts split(const std::string& text) {
  Texts parts;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t comma = text.find(',', start);
    // The last part has no comma after it, so its end is the end of the text; start then moves
    // past the size and ends the loop. For "a,b" the parts begin at 0 and 2, and start ends at 4.
    if (comma == std::string::npos) comma = text.size();
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

// The argument is a copy, so the caller's list keeps the order in which the addresses were
// returned.
Texts sorted(Texts texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// A point-to-point interface that runs while this process holds it.
int attach_tun(Isolated& child, const char* name) {
  // The interface lives as long as the returned descriptor, so the caller has to keep it open
  // until the last list has been read.
  int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  struct ifreq request {};
  // The structure starts zeroed and one byte less than the field is copied, so the name is
  // terminated even when it is cut.
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  // The test for fd comes first so that the ioctl is not tried on a failed open.
  if (fd < 0 || ::ioctl(fd, TUNSETIFF, &request) != 0) {
    child.report(std::string("tun: ") + std::strerror(errno));
    return -1;
  }
  return fd;
}

// The kernel marks a link running a moment after it comes up: waits for
// that, up to a few seconds.
bool wait_running(Isolated& child, std::initializer_list<const char*> names) {
  ktr::InterfaceSocket socket;
  for (const char* name : names) {
    // The flags start at 0 for each name; otherwise a failed read could pass on the running state
    // of the name before.
    u32 flags = 0;
    // 500 tries with a pause of 10 ms make about 5 seconds for each interface.
    for (int tries = 0; tries < 500; ++tries) {
      if (ktr::read_interface_flags(socket.fd(), name, &flags) && (flags & IFF_RUNNING) != 0) break;
      ::usleep(10000);
    }
    // The loop ends both on success and when the tries run out, so the flag is looked at once more
    // to tell the two apart.
    if ((flags & IFF_RUNNING) == 0) {
      child.report(std::string(name) + " is not running");
      return false;
    }
  }
  return true;
}

// Interfaces in every state the lists tell apart:
//   kv0, kv1   a veth pair, up and running; kv0 has a second IPv4 address
//   kd0, kd1   a veth pair left down
//   ktap0      a tap device up without a carrier
//   ktun0      a point-to-point tun device, up and running
//   lo         the loopback, up
// No interface makes link-local addresses of its own, so every address is the test's.
bool make_interfaces(Isolated& child) {
  // The order matters. Automatic link-local addresses are turned off before a link comes up, or
  // the kernel would add some of its own. The nodad option makes the IPv6 addresses usable at
  // once, with no wait for duplicate detection. ktun0 is configured here but not created, so
  // attach_tun must have been called for it first.
  const char* commands[] = {
      "link set lo up",
      "link add kv0 type veth peer name kv1",
      "link set kv0 addrgenmode none",
      "link set kv1 addrgenmode none",
      "addr add 10.1.0.1/24 dev kv0",
      "addr add 10.1.0.2/24 dev kv0",
      "addr add 10.1.1.1/24 dev kv1",
      "-6 addr add 2001:db8::5/64 dev kv0 nodad",
      "-6 addr add fe80::1/64 dev kv0 nodad",
      "-6 addr add fec0::7/64 dev kv1 nodad",
      "-6 addr add 2001:db8:1::6/64 dev kv1 nodad",
      "link set kv0 up",
      "link set kv1 up",
      "link add kd0 type veth peer name kd1",
      "link set kd0 addrgenmode none",
      "addr add 10.2.0.1/24 dev kd0",
      "-6 addr add 2001:db8:2::1/64 dev kd0 nodad",
      "tuntap add dev ktap0 mode tap",
      "link set ktap0 addrgenmode none",
      "addr add 10.4.0.1/24 dev ktap0",
      "-6 addr add 2001:db8:4::1/64 dev ktap0 nodad",
      "link set ktap0 up",
      "addr add 10.9.0.1 peer 10.9.0.2 dev ktun0",
      "-6 addr add 2001:db8:9::1/64 dev ktun0 nodad",
      "link set ktun0 up",
  };
  for (const char* command : commands) {
    if (!child.ip(command)) return false;
  }
  // Only interfaces that can reach the running state are waited for. kd0 is never brought up and
  // ktap0 has no carrier, so waiting for them would use up the whole time and fail.
  return wait_running(child, {"kv0", "kv1", "ktun0"});
}

class NetworkInterfaces : public ::testing::Test {
 protected:
  // Runs body in a private network namespace with the IP support attached.
  std::map<std::string, std::string> in_namespace(const std::function<int(Isolated&)>& body) {
    // The child's return value becomes its exit code, so a body that gives up with 1 fails the
    // test here, with the child's reports as the message.
    auto result = ktr::testkit::run_isolated(CLONE_NEWNET, [&](Isolated& child) {
      IPSuptAttach();
      return body(child);
    }, ktr::testkit::LeakCheck::kCheck);
    EXPECT_EQ(result.exit_code, 0) << ktr::testkit::joined(result.reports);
    return ktr::testkit::values_of(result.reports);
  }
};

TEST_F(NetworkInterfaces, ListsLeaveOutLoopbackDownStoppedAndPointToPointInterfaces) {
  auto values = in_namespace([](Isolated& child) {
    // The device comes first because make_interfaces gives it addresses and waits for it to run.
    int tun = attach_tun(child, "ktun0");
    if (tun < 0 || !make_interfaces(child)) return 1;
    ktr::InterfaceSocket socket;
    u32 flags = 0;
    // These flags check the setup itself. If ktun0 were not running, its absence from the lists
    // would say nothing about how point-to-point interfaces are treated.
    ktr::read_interface_flags(socket.fd(), "ktun0", &flags);
    child.put("tun running point-to-point",
        std::to_string((flags & IFF_RUNNING) != 0 && (flags & IFF_POINTOPOINT) != 0));
    ktr::read_interface_flags(socket.fd(), "ktap0", &flags);
    child.put("tap up not running", std::to_string((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) == 0));

    // Count first, then fetch with a list of exactly that many.
    u32 count = 0;
    child.put("count status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &count, nullptr)));
    child.put("count", std::to_string(count));
    // One entry more than counted keeps data() from being null when the count is 0; a null list
    // would turn the fetch into another count.
    std::vector<InetAddrStr> list(count + 1);
    u32 filled = count;
    child.put("fill status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &filled, list.data())));
    child.put("filled", std::to_string(filled));
    child.put("both", entries(list.data(), filled));

    u32 v4 = 16;
    // Room for 16 is more than the namespace can fill, so these two lists cannot be cut short.
    std::vector<InetAddrStr> v4list(16);
    child.put("ipv4 status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_IPV4, &v4, v4list.data())));
    child.put("ipv4", entries(v4list.data(), v4));
    u32 v6 = 16;
    std::vector<InetAddrStr> v6list(16);
    child.put("ipv6 status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_IPV6, &v6, v6list.data())));
    child.put("ipv6", entries(v6list.data(), v6));

    std::vector<IPAddrStr> texts(8);
    u32 n = 8;
    // The name passed has no influence on the result: the texts are the same three addresses that
    // the IPv4 list gives.
    child.put("texts status", std::to_string(GetIPAddrStrList("ignored", &n, texts.data())));
    std::string joined;
    for (u32 i = 0; i < n; ++i) joined += (i ? "," : "") + std::string(texts[i].text);
    child.put("texts", joined);
    ::close(tun);
    return 0;
  });
  EXPECT_EQ(values["tun running point-to-point"], "1");
  EXPECT_EQ(values["tap up not running"], "1");
  EXPECT_EQ(values["count status"], "0");
  // Three IPv4 addresses on kv0 and kv1 and five IPv6 addresses on kv0, kv1 and ktap0. Those of
  // kd0, which is down, and of ktun0, which is point-to-point, are left out.
  EXPECT_EQ(values["count"], "8");
  EXPECT_EQ(values["fill status"], "0");
  EXPECT_EQ(values["filled"], "8");

  const Texts ipv4 = {"4 10.1.0.1", "4 10.1.0.2", "4 10.1.1.1"};
  // Global addresses first, then site-local, then link-local; the addresses
  // of the tap device, which is up, stay although it has no carrier yet.
  const Texts ipv6 = {"6 2001:db8::5", "6 2001:db8:1::6", "6 2001:db8:4::1", "6 fec0::7", "6 fe80::1"};
  Texts both = split(values["both"]);
  // This has to be fatal, because the iterator arithmetic below is only valid with all eight parts
  // present.
  ASSERT_EQ(both.size(), 8u) << values["both"];
  // IPv4 entries come before IPv6 ones. Within a group the order is not promised, so each group is
  // sorted before it is compared.
  EXPECT_EQ(sorted(Texts(both.begin(), both.begin() + 3)), ipv4);
  Texts bothV6(both.begin() + 3, both.end());
  // The expected order is that of the characters, not of the addresses: "1" sorts before ":", so
  // 2001:db8:1::6 comes ahead of 2001:db8::5.
  EXPECT_EQ(sorted(Texts(bothV6.begin(), bothV6.begin() + 3)),
            (Texts{"6 2001:db8:1::6", "6 2001:db8:4::1", "6 2001:db8::5"}));
  EXPECT_EQ(Texts(bothV6.begin() + 3, bothV6.end()), (Texts{"6 fec0::7", "6 fe80::1"}));

  EXPECT_EQ(values["ipv4 status"], "0");
  EXPECT_EQ(sorted(split(values["ipv4"])), ipv4);
  EXPECT_EQ(values["ipv6 status"], "0");
  // Sorting both sides checks the content only; the place of the site-local and link-local entries
  // is checked separately below.
  EXPECT_EQ(sorted(split(values["ipv6"])), sorted(ipv6));
  Texts v6 = split(values["ipv6"]);
  ASSERT_EQ(v6.size(), 5u);
  EXPECT_EQ(Texts(v6.begin() + 3, v6.end()), (Texts{"6 fec0::7", "6 fe80::1"}));

  EXPECT_EQ(values["texts status"], "0");
  EXPECT_EQ(sorted(split(values["texts"])), (Texts{"10.1.0.1", "10.1.0.2", "10.1.1.1"}));
}

TEST_F(NetworkInterfaces, AShortListIsFilledToItsCapacityAndCountsEverything) {
  auto values = in_namespace([](Isolated& child) {
    int tun = attach_tun(child, "ktun0");
    if (tun < 0 || !make_interfaces(child)) return 1;
    for (u32 capacity : {0u, 1u, 2u, 4u, 6u}) {
      // The vector holds eight entries whatever capacity is stated, so writes beyond the stated
      // one stay in bounds and are counted.
      std::vector<InetAddrStr> list(8);
      // An entry that is never written keeps 0x5A5A as its family, a value that no real entry has.
      for (InetAddrStr& e : list) std::memset(&e, 0x5A, sizeof e);
      u32 count = capacity;
      s32 status = GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &count, list.data());
      u32 untouched = 0;
      for (const InetAddrStr& e : list) untouched += e.family == 0x5A5A ? 1 : 0;
      std::string key = "capacity " + std::to_string(capacity);
      child.put(key + " status", std::to_string(status));
      child.put(key + " count", std::to_string(count));
      child.put(key + " written", std::to_string(8 - untouched));
    }
    ::close(tun);
    return 0;
  });
  // With capacity 4 the three IPv4 addresses and one IPv6 address are written, with 6 three of
  // each. With 1 or 2 the IPv4 part does not fit, and no IPv6 address takes the free room either.
  struct Expected {
    u32 capacity;
    const char* written;
  };
  // The IPv4 part is all or nothing: three addresses need three entries.
  const Expected cases[] = {{0, "0"}, {1, "0"}, {2, "0"}, {4, "4"}, {6, "6"}};
  for (const Expected& e : cases) {
    std::string key = "capacity " + std::to_string(e.capacity);
    SCOPED_TRACE(key);
    EXPECT_EQ(values[key + " status"], "16");
    // The count is the full 8 at each capacity, so one retry with that many entries is enough as
    // long as the interfaces do not change.
    EXPECT_EQ(values[key + " count"], "8");
    EXPECT_EQ(values[key + " written"], e.written);
  }
}

TEST_F(NetworkInterfaces, TwoIPv4InterfacesInOneEntryGiveNothingAndTheCount) {
  auto values = in_namespace([](Isolated& child) {
    // Two addresses on two interfaces are one more than the single entry can take. With generated
    // addresses turned off there is no IPv6 address at all, so the count of 2 is IPv4 alone.
    const char* commands[] = {
        "link set lo up",
        "link add ka0 type veth peer name ka1",
        "link set ka0 addrgenmode none",
        "link set ka1 addrgenmode none",
        "addr add 192.168.10.1/24 dev ka0",
        "addr add 192.168.11.1/24 dev ka1",
        "link set ka0 up",
        "link set ka1 up",
    };
    for (const char* command : commands) {
      if (!child.ip(command)) return 1;
    }
    if (!wait_running(child, {"ka0", "ka1"})) return 1;
    InetAddrStr entry;
    std::memset(&entry, 0x5A, sizeof entry);
    u32 count = 1;
    child.put("status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &count, &entry)));
    child.put("count", std::to_string(count));
    child.put("untouched", std::to_string(entry.family == 0x5A5A && entry.text[0] == 0x5A));
    // Finding no address of a family is a success with a count of 0, not an error.
    u32 ipv6 = 0;
    child.put("ipv6 status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_IPV6, &ipv6, nullptr)));
    child.put("ipv6 count", std::to_string(ipv6));
    IPAddrStr text;
    // The same shortage is put to the plain text call, with room for one of the two addresses.
    u32 one = 1;
    child.put("texts status", std::to_string(OSGetIPAddrStrList(nullptr, &one, &text)));
    child.put("texts count", std::to_string(one));
    return 0;
  });
  EXPECT_EQ(values["status"], "16");
  EXPECT_EQ(values["count"], "2");
  EXPECT_EQ(values["untouched"], "1");
  EXPECT_EQ(values["ipv6 status"], "0");
  EXPECT_EQ(values["ipv6 count"], "0");
  // The plain text list is filled as far as it goes.
  EXPECT_EQ(values["texts status"], "16");
  EXPECT_EQ(values["texts count"], "2");
}

TEST_F(NetworkInterfaces, AConfigurationLargerThanTheFirstRequestIsReadWhole) {
  auto values = in_namespace([](Isolated& child) {
    // Generated IPv6 addresses are not turned off here, as the test asks for IPv4 only.
    if (!child.ip("link add kg0 type veth peer name kg1") || !child.ip("link set kg0 up") ||
        !child.ip("link set kg1 up")) {
      return 1;
    }
    // 70 addresses: more than two growths of the first request's room.
    for (int i = 1; i <= 70; ++i) {
      if (!child.ip("addr add 10.20." + std::to_string(i) + ".1/24 dev kg0")) return 1;
    }
    if (!wait_running(child, {"kg0", "kg1"})) return 1;
    u32 count = 0;
    child.put("status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_IPV4, &count, nullptr)));
    child.put("count", std::to_string(count));
    std::vector<InetAddrStr> list(count);
    // The count from the first call is now the capacity, so the list is exactly as long as needed.
    child.put("fill", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_IPV4, &count, list.data())));
    // The last address added must come last: a configuration that was cut short would end with an
    // earlier one. The test for 0 keeps the index from wrapping around.
    child.put("last", count == 0 ? "" : list[count - 1].text);
    return 0;
  });
  EXPECT_EQ(values["status"], "0");
  EXPECT_EQ(values["count"], "70");
  EXPECT_EQ(values["fill"], "0");
  EXPECT_EQ(values["last"], "10.20.70.1");
}

TEST_F(NetworkInterfaces, MemoryFailuresAreReported) {
  auto values = in_namespace([](Isolated& child) {
    int tun = attach_tun(child, "ktun0");
    if (tun < 0 || !make_interfaces(child)) return 1;
    std::vector<InetAddrStr> list(8);
    u32 count = 0;
    s32 status = 0;
    // Each unexpected status is kept with the number of the failed allocation, such as " 2:16", so
    // one run shows all the places that went wrong.
    std::string wrong;
    u32 allocations = ktr::test::sweep_allocation_failures(
        [&] {
          // The count goes in as the capacity and comes back changed, so it has to be set again
          // for each run of the sweep.
          count = 8;
          status = GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &count, list.data());
        },
        [&](u32 k) {
          // The configuration's buffer gives -1, the others 272.
          if (status != 272 && status != -1) wrong += " " + std::to_string(k) + ":" + std::to_string(status);
        });
    child.put("allocations", std::to_string(allocations > 0));
    child.put("wrong", wrong);
    // The last run of the sweep has no failure, so it must give the complete result of 8 entries,
    // untouched by the failures before it.
    child.put("final", std::to_string(status) + " " + std::to_string(count));
    ::close(tun);
    return 0;
  });
  EXPECT_EQ(values["allocations"], "1");
  EXPECT_EQ(values["wrong"], "");
  EXPECT_EQ(values["final"], "0 8");
}

TEST_F(NetworkInterfaces, ANamespaceWithOnlyLoopbackHasNoAddresses) {
  auto values = in_namespace([](Isolated& child) {
    if (!child.ip("link set lo up")) return 1;
    // The count starts at 5 so that a result of 0 shows it was really written, not just left as it
    // was.
    u32 count = 5;
    InetAddrStr list[5];
    child.put("status", std::to_string(GetInetAddrStrList(INET_ADDR_FAMILY_ANY, &count, list)));
    child.put("count", std::to_string(count));
    return 0;
  });
  EXPECT_EQ(values["status"], "0");
  EXPECT_EQ(values["count"], "0");
}

}  // namespace

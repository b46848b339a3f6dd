// The IPv4 addresses of the host's interfaces, from the kernel's interface
// configuration.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/network.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <cstring>

#include "platform/host.h"
#include "support/heap_block.h"
#include "support/interface_socket.h"

// The kernel hands the configuration out as an array of these.
static_assert(sizeof(struct ifreq) == 32, "interface entries are 32 bytes in a 32-bit process");

namespace {

constexpr s32 kIPSupportNotAttached = 17;
constexpr u32 kHostNameBuffer = 64;

constexpr u32 kFirstConfigSize = 960;
constexpr u32 kConfigGrowth = 640;

// Interfaces whose addresses are not the host's own on a network.
constexpr u32 kSkippedFlags = IFF_LOOPBACK | IFF_POINTOPOINT;

// Asks for the whole configuration: a full answer may have been cut, so the
// buffer grows until the answer leaves room. False when memory or the request fails.
bool read_configuration(int socket, ktr::HeapBlock<char>& buffer, u32* used) {
  for (u32 size = kFirstConfigSize; size >= kFirstConfigSize; size += kConfigGrowth) {
    if (!buffer.allocate(size)) return false;
    struct ifconf config;
    config.ifc_len = static_cast<int>(size);
    config.ifc_buf = buffer.get();
    if (ktr::host().ioctl(socket, SIOCGIFCONF, &config) != 0) return false;
    if (config.ifc_len < 0) return false;
    if (static_cast<u32>(config.ifc_len) < size) {
      *used = static_cast<u32>(config.ifc_len);
      return true;
    }
  }
  return false;  // the size wrapped: no configuration is that large
}

}  // namespace

extern "C" {

s32 OSIPSuptAPIAttach(void) { return 0; }

void OSIPSuptAPIDetach(void) {}

s32 OSGetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList) {
  (void)hostName;
  if (countInOut == nullptr) return KTR_INVALID_PARAMETER;
  ktr::InterfaceSocket socket;
  if (!socket.is_open()) return KTR_FAILED;
  ktr::HeapBlock<char> buffer;
  u32 used = 0;
  if (!read_configuration(socket.fd(), buffer, &used)) return KTR_FAILED;

  u32 capacity = *countInOut;
  u32 count = 0;
  s32 status = KTR_SUCCESS;
  for (u32 offset = 0; offset + sizeof(struct ifreq) <= used; offset += sizeof(struct ifreq)) {
    struct ifreq entry;
    std::memcpy(&entry, buffer.get() + offset, sizeof entry);
    entry.ifr_name[IFNAMSIZ - 1] = '\0';
    u32 flags = 0;
    if (ktr::read_interface_flags(socket.fd(), entry.ifr_name, &flags) &&
        ((flags & kSkippedFlags) != 0 || (flags & IFF_RUNNING) == 0)) {
      continue;
    }
    // Each entry carries one address of the interface; asking the kernel by
    // name would give the interface's first address for every one of them.
    if (entry.ifr_addr.sa_family != AF_INET) continue;
    struct sockaddr_in address;
    std::memcpy(&address, &entry.ifr_addr, sizeof address);
    status = IPAddrStrListAddAddr(address.sin_addr.s_addr, textList, capacity, &count);
  }
  *countInOut = count;
  return status;
}

s32 GetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (countInOut == nullptr) return KTR_INVALID_PARAMETER;
  s32 status = OSIPSuptAPIAttach();
  if (status != KTR_SUCCESS) return status;
  status = OSGetIPAddrStrList(hostName, countInOut, textList);
  OSIPSuptAPIDetach();
  return status;
}

s32 GetInetAddrStrListIPv4(InetAddrStr* list, u32 capacity, u32* count) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (count == nullptr) return KTR_INVALID_PARAMETER;
  char hostName[kHostNameBuffer];
  u32 size = sizeof hostName;
  s32 status = GetIPHostName(hostName, &size);
  if (status != KTR_SUCCESS) return status;

  // No caller's list can hold more entries than the address space: a larger
  // capacity only says "room enough".
  constexpr u32 kMostEntries = 0xFFFFFFFFu / sizeof(InetAddrStr);
  u32 found = capacity < kMostEntries ? capacity : kMostEntries;
  bool collect = list != nullptr && found != 0;
  ktr::HeapBlock<IPAddrStr> texts;
  if (collect && !texts.allocate(found)) return KTR_OUT_OF_MEMORY;
  status = GetIPAddrStrList(hostName, &found, texts.get());
  if (status != KTR_SUCCESS && status != KTR_BUFFER_TOO_SMALL) return status;
  if (status == KTR_BUFFER_TOO_SMALL || !collect) {
    *count += found;
    // A list without room holds none of the addresses found.
    if (list != nullptr && found != 0) return KTR_BUFFER_TOO_SMALL;
    return status;
  }
  for (u32 i = 0; i < found; ++i) {
    status = InetAddrStrListAddAddrStr(INET_ADDR_FAMILY_IPV4, texts[i].text, list, capacity, count);
  }
  return status;
}

}  // extern "C"

// The host's IPv6 addresses as the kernel lists them in "/proc/net/if_inet6",
// kept as a chain of address-info records.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/network.h>
#include <ktrbas/text/typevalue.h>

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "support/host_line_reader.h"
#include "support/interface_socket.h"

namespace {

constexpr const char* kIPv6AddressFile = "/proc/net/if_inet6";

// Room for one line of the file; a longer line is no line of the kernel's.
constexpr size_t kLineSize = 256;

// One record and the socket address it points to, in one block.
struct AddrInfoIPv6 {
  struct addrinfo info;
  struct sockaddr_in6 address;
};

enum class LineAddress { kAddress, kSkip, kNoMemory };

bool all_hex_digits(const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// The 16 address bytes of one line whose interface takes part.
LineAddress address_of_line(const char* line, int socket, unsigned char (&bytes)[16]) {
  char digits[33];
  char interfaceName[16];
  int digitsEnd = 0;
  unsigned index = 0, prefix = 0, scope = 0, flags = 0;
  // NOLINTNEXTLINE(cert-err34-c): fixed-width hex fields of the kernel's if_inet6 lines
  if (std::sscanf(line, "%32s%n %2x %2x %2x %2x %15s", digits, &digitsEnd, &index, &prefix, &scope, &flags,
                  interfaceName) != 6) {
    return LineAddress::kSkip;
  }
  // Exactly 32 digits, then a blank: a longer run is no address.
  if (std::strlen(digits) != 32 || !all_hex_digits(digits, 32) ||
      std::isspace(static_cast<unsigned char>(line[digitsEnd])) == 0) {
    return LineAddress::kSkip;
  }
  if (OSCheckInterfaceIPv6AddrUse(socket, interfaceName) != TRUE) return LineAddress::kSkip;
  u32 size = sizeof bytes;
  // The digits were checked, so a failure here is the conversion's heap.
  if (XLTUTF8ToTypeValue(digits, bytes, &size, XLT_TYPE_BINARY) != KTR_SUCCESS || size != sizeof bytes) {
    return LineAddress::kNoMemory;
  }
  return LineAddress::kAddress;
}

}  // namespace

extern "C" {

booln OSCheckInterfaceIPv6AddrUse(s32 socket, const astring* interfaceName) {
  if (interfaceName == nullptr) return TRUE;
  u32 flags = 0;
  if (!ktr::read_interface_flags(socket, interfaceName, &flags)) return TRUE;
  // The kernel keeps the addresses of an interface that is down; they are
  // not in use, and the IPv4 list leaves such an interface out as well.
  if ((flags & IFF_UP) == 0) return FALSE;
  return (flags & (IFF_LOOPBACK | IFF_NOARP)) != 0 ? FALSE : TRUE;
}

struct addrinfo* OSAllocAddrInfoIPv6(const u8* bytes) {
  if (bytes == nullptr) return nullptr;
  auto* record = static_cast<AddrInfoIPv6*>(SMAllocMem(sizeof(AddrInfoIPv6)));
  if (record == nullptr) return nullptr;
  std::memset(record, 0, sizeof *record);
  record->address.sin6_family = AF_INET6;
  std::memcpy(&record->address.sin6_addr, bytes, sizeof record->address.sin6_addr);
  record->info.ai_family = AF_INET6;
  record->info.ai_addrlen = sizeof record->address;
  record->info.ai_addr = reinterpret_cast<struct sockaddr*>(&record->address);
  record->info.ai_next = nullptr;
  return &record->info;
}

void OSFreeAddrInfoList(struct addrinfo* head) {
  while (head != nullptr) {
    struct addrinfo* next = head->ai_next;
    SMFreeMem(head);
    head = next;
  }
}

s32 OSGetAddrInfoListIPv6(struct addrinfo** headOut) {
  if (headOut == nullptr) return KTR_INVALID_PARAMETER;
  *headOut = nullptr;
  ktr::HostLineReader file(kIPv6AddressFile);
  if (!file.is_open()) return KTR_SUCCESS;  // a host without IPv6
  ktr::InterfaceSocket socket;
  if (!socket.is_open()) return KTR_FAILED;

  struct addrinfo* head = nullptr;
  struct addrinfo** tail = &head;
  char line[kLineSize];
  while (file.next(line, sizeof line)) {
    if (file.truncated()) continue;
    unsigned char bytes[16];
    LineAddress found = address_of_line(line, socket.fd(), bytes);
    if (found == LineAddress::kSkip) continue;
    struct addrinfo* record = found == LineAddress::kAddress ? OSAllocAddrInfoIPv6(bytes) : nullptr;
    if (record == nullptr) {
      OSFreeAddrInfoList(head);
      return KTR_OUT_OF_MEMORY;
    }
    *tail = record;
    tail = &record->ai_next;
  }
  *headOut = head;
  return KTR_SUCCESS;
}

}  // extern "C"

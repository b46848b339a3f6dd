// Single IPv4 and IPv6 addresses between network-order binary and text.
#include <ktrbas/support/network.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstring>

static_assert(sizeof(InetAddrStr) == 260);
static_assert(offsetof(InetAddrStr, reserved) == 2);
static_assert(offsetof(InetAddrStr, text) == 4);
static_assert(sizeof(IPAddrStr) == 16);

namespace {

constexpr s32 kIPSupportNotAttached = 17;

// The system's family and the binary size of one of ours; false for an unknown family.
bool system_family(u32 family, int* af, u32* length) {
  switch (family) {
    case INET_ADDR_FAMILY_IPV4: *af = AF_INET; *length = sizeof(struct in_addr); return true;
    case INET_ADDR_FAMILY_IPV6: *af = AF_INET6; *length = sizeof(struct in6_addr); return true;
    default: return false;
  }
}

}  // namespace

extern "C" {

s32 StdInetAddrNetworkToUTF8(u32 family, const void* bytes, u32 length, astring* buffer, u32* sizeInOut) {
  if (bytes == nullptr || sizeInOut == nullptr) return KTR_INVALID_PARAMETER;
  int af = 0;
  u32 expected = 0;
  // inet_ntop takes no input length and reads as many bytes as the family needs, so the length
  // must match exactly: 4 for IPv4, 16 for IPv6.
  if (!system_family(family, &af, &expected) || length != expected) return KTR_BAD_ARGUMENT;
  char text[INET6_ADDRSTRLEN];
  if (inet_ntop(af, bytes, text, sizeof text) == nullptr) return KTR_FAILED;
  u32 needed = static_cast<u32>(std::strlen(text)) + 1;
  // A null buffer works as a size query whatever *sizeInOut holds.
  if (buffer == nullptr || *sizeInOut < needed) {
    *sizeInOut = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text, needed);
  *sizeInOut = needed;
  return KTR_SUCCESS;
}

// The attach check comes before the argument checks, so even bad arguments get the not-attached
// status until IP support is up.
s32 InetAddrNetworkToUTF8(u32 family, const void* bytes, u32 length, astring* buffer, u32* sizeInOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  return StdInetAddrNetworkToUTF8(family, bytes, length, buffer, sizeInOut);
}

s32 StdInetAddrUTF8ToNetwork(u32 family, const astring* text, void* bytes, u32* sizeInOut) {
  if (text == nullptr || sizeInOut == nullptr) return KTR_INVALID_PARAMETER;
  int af = 0;
  u32 length = 0;
  if (!system_family(family, &af, &length)) return KTR_BAD_ARGUMENT;
  // Sized for the larger family; an IPv4 address fills just the first 4 bytes.
  unsigned char parsed[sizeof(struct in6_addr)];
  // Parsing into a local first means malformed text is reported even when the caller only asks for
  // the size, and bytes is not written on failure.
  if (inet_pton(af, text, parsed) != 1) return KTR_BAD_ARGUMENT;
  if (bytes == nullptr || *sizeInOut < length) {
    *sizeInOut = length;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(bytes, parsed, length);
  *sizeInOut = length;
  return KTR_SUCCESS;
}

s32 InetAddrUTF8ToNetwork(u32 family, const astring* text, void* bytes, u32* sizeInOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  return StdInetAddrUTF8ToNetwork(family, text, bytes, sizeInOut);
}

}  // extern "C"

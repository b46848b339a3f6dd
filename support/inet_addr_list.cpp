// The host's addresses of one or both families in one list.
#include <ktrbas/support/network.h>

namespace {

constexpr s32 kIPSupportNotAttached = 17;

}  // namespace

extern "C" s32 GetInetAddrStrList(u32 family, u32* countInOut, InetAddrStr* list) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (countInOut == nullptr) return KTR_INVALID_PARAMETER;
  if (family > INET_ADDR_FAMILY_IPV6) return KTR_BAD_ARGUMENT;
  u32 capacity = *countInOut;
  u32 count = 0;
  bool shortOfRoom = false;
  // A family that passes the range check but is neither IPv4 nor IPv6 takes both branches, IPv4
  // first.
  if (family != INET_ADDR_FAMILY_IPV6) {
    s32 status = GetInetAddrStrListIPv4(list, capacity, &count);
    // Too little room is only remembered, so the IPv6 call still runs. Other failures return at
    // once and leave *countInOut untouched.
    if (status != KTR_SUCCESS && status != KTR_BUFFER_TOO_SMALL) return status;
    shortOfRoom = status == KTR_BUFFER_TOO_SMALL;
    if (family == INET_ADDR_FAMILY_IPV4) {
      *countInOut = count;
      return status;
    }
  }
  if (family != INET_ADDR_FAMILY_IPV4) {
    // When both families are asked for, count still holds what the IPv4 call left in it, while
    // list and capacity are passed unshifted.
    s32 status = GetInetAddrStrListIPv6(list, capacity, &count);
    if (status != KTR_SUCCESS && status != KTR_BUFFER_TOO_SMALL) return status;
    shortOfRoom = shortOfRoom || status == KTR_BUFFER_TOO_SMALL;
  }
  *countInOut = count;
  return shortOfRoom ? KTR_BUFFER_TOO_SMALL : KTR_SUCCESS;
}

// The host's IPv6 addresses as text, global ones first.
#include <ktrbas/support/network.h>

#include <netdb.h>
#include <netinet/in.h>

#include <initializer_list>

namespace {

constexpr s32 kIPSupportNotAttached = 17;

enum class Reach { kGlobal, kSiteLocal, kLinkLocal };

// Only the top two bits of the second byte count: fe9a gives 0x9A & 0xC0 = 0x80, link-local, while
// fed0 gives 0xC0, site-local. Anything else counts as global, unique local fc00::/7 addresses
// included.
Reach reach_of(const struct in6_addr& address) {
  const unsigned char* b = address.s6_addr;
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return Reach::kLinkLocal;  // fe80::/10
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return Reach::kSiteLocal;  // fec0::/10
  return Reach::kGlobal;
}

// The reference points into the record's own block, so it must not be used after
// OSFreeAddrInfoList.
const struct in6_addr& address_of(const struct addrinfo* record) {
  return reinterpret_cast<const struct sockaddr_in6*>(record->ai_addr)->sin6_addr;
}

}  // namespace

extern "C" s32 GetInetAddrStrListIPv6(InetAddrStr* list, u32 capacity, u32* count) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  if (count == nullptr) return KTR_INVALID_PARAMETER;
  s32 status = OSIPSuptAPIAttach();
  if (status != KTR_SUCCESS) return status;
  struct addrinfo* head = nullptr;
  status = OSGetAddrInfoListIPv6(&head);
  // Detaching before the status is tested covers the failed call too.
  OSIPSuptAPIDetach();
  if (status != KTR_SUCCESS) return status;

  // Callers take the first addresses as the host's best: those that reach
  // furthest go first, each group in the kernel's order.
  bool shortOfRoom = false;
  for (Reach pass : {Reach::kGlobal, Reach::kSiteLocal, Reach::kLinkLocal}) {
    for (const struct addrinfo* record = head; record != nullptr; record = record->ai_next) {
      const struct in6_addr& address = address_of(record);
      if (reach_of(address) != pass) continue;
      status = InetAddrStrListAddAddrBin(INET_ADDR_FAMILY_IPV6, &address, sizeof address, list, capacity, count);
      // A full list does not end the walk, because the count must still reach the total. With room
      // for 2, a count starting at 0 and 5 addresses, two are stored, the count ends at 5 and the
      // result is KTR_BUFFER_TOO_SMALL.
      if (status == KTR_BUFFER_TOO_SMALL) {
        shortOfRoom = true;
      } else if (status != KTR_SUCCESS) {
        OSFreeAddrInfoList(head);
        return status;
      }
    }
  }
  OSFreeAddrInfoList(head);
  return shortOfRoom ? KTR_BUFFER_TOO_SMALL : KTR_SUCCESS;
}

// The IPv4 addresses a host name stands for, found by name resolution.
#include <ktrbas/support/network.h>

#include <cstring>

#include "support/host_resolution.h"
#include "support/ip_address_text.h"

namespace {

// Digits and dots only: a text the resolver would read with octal and
// hexadecimal octets, which this library reads as decimal instead.
bool looks_numeric(const char* text) {
  if (*text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if ((*p < '0' || *p > '9') && *p != '.') return false;
  }
  return true;
}

}  // namespace

extern "C" s32 StdGetIPAddrStrList(const astring* hostName, u32* countInOut, IPAddrStr* textList) {
  if (hostName == nullptr || countInOut == nullptr) return KTR_INVALID_PARAMETER;
  u32 capacity = *countInOut;
  u32 count = 0;
  u32 address = 0;
  if (looks_numeric(hostName) && ktr::parse_dotted_quad(hostName, &address)) {
    s32 status = IPAddrStrListAddAddr(address, textList, capacity, &count);
    *countInOut = count;
    return status;
  }

  ktr::ResolvedHost resolved;
  s32 status = resolved.resolve(hostName);
  if (status == KTR_OUT_OF_MEMORY) return status;
  if (status != KTR_SUCCESS) {
    if (!ktr::parse_dotted_quad(hostName, &address)) return KTR_FAILED;
    status = IPAddrStrListAddAddr(address, textList, capacity, &count);
    *countInOut = count;
    return status;
  }
  status = KTR_SUCCESS;
  for (char* const* entry = resolved.addresses(); *entry != nullptr; ++entry) {
    std::memcpy(&address, *entry, sizeof address);
    status = IPAddrStrListAddAddr(address, textList, capacity, &count);
  }
  *countInOut = count;
  return status;
}

// The DNS suffix of the host: what follows the first dot of its official name.
#include <ktrbas/support/network.h>

#include <cstring>

#include "support/host_resolution.h"

namespace {

// Takes the local host name, resolves it to its official name and copies out the part behind the
// first dot: a.b.c gives b.c, and a name without a dot gives an empty string.
constexpr u32 kHostNameBuffer = 64;

}  // namespace

extern "C" s32 GetDNSSuffixName(astring* buffer, u32* sizeInOut) {
  if (sizeInOut == nullptr) return KTR_INVALID_PARAMETER;
  char name[kHostNameBuffer];
  u32 size = sizeof name;
  s32 status = GetIPHostName(name, &size);
  if (status != KTR_SUCCESS) return status;

  ktr::ResolvedHost resolved;
  status = resolved.resolve(name);
  if (status != KTR_SUCCESS) return status;
  const char* official = resolved.official_name();
  if (official == nullptr) return KTR_FAILED;
  const char* dot = std::strchr(official, '.');
  const char* suffix = dot == nullptr ? "" : dot + 1;

  // The size counts the terminating zero, so b.c needs 4 bytes and an empty suffix 1.
  u32 needed = static_cast<u32>(std::strlen(suffix)) + 1;
  // Without a buffer the call only reports the size, whatever *sizeInOut held before.
  if (buffer == nullptr) {
    *sizeInOut = needed;
    return KTR_SUCCESS;
  }
  if (*sizeInOut < needed) {
    *sizeInOut = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, suffix, needed);
  *sizeInOut = needed;
  return KTR_SUCCESS;
}

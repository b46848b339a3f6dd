// The host's name, as the kernel knows it, in UTF-8 and UCS-2.
#include <ktrbas/support/network.h>
#include <ktrbas/text/unicode.h>

#include <sys/utsname.h>

#include <cstring>

#include "platform/host.h"

namespace {

constexpr s32 kIPSupportNotAttached = 17;

// The buffers the UCS-2 forms read the name into.
constexpr u32 kHostNameBuffer = 64;
constexpr u32 kFQDNBuffer = 256;

// The name cut to the buffer; *stored becomes the stored text's length.
s32 copy_host_name(astring* buffer, u32* sizeInOut, u32* stored) {
  if (buffer == nullptr || sizeInOut == nullptr) return KTR_INVALID_PARAMETER;
  struct utsname name;
  if (ktr::host().uname(&name) != 0) return KTR_FAILED;
  size_t length = strnlen(name.nodename, sizeof name.nodename);
  if (*sizeInOut == 0) {
    // No room even for the terminator: nothing may be written.
    *sizeInOut = static_cast<u32>(length) + 1;
    return KTR_BUFFER_TOO_SMALL;
  }
  size_t kept = length < *sizeInOut - 1 ? length : *sizeInOut - 1;
  std::memcpy(buffer, name.nodename, kept);
  buffer[kept] = '\0';
  *stored = static_cast<u32>(kept);
  return KTR_SUCCESS;
}

// The name read by get into a buffer of N bytes, as UCS-2.
template <u32 N>
s32 ucs2_host_name(s32 (*get)(astring*, u32*), ustring* buffer, u32* sizeInOut) {
  char name[N];
  u32 size = sizeof name;
  s32 status = get(name, &size);
  if (status != KTR_SUCCESS) return status;
  return UTF8StrToUCS2Str(buffer, sizeInOut, name);
}

}  // namespace

extern "C" {

s32 GetIPHostName(astring* buffer, u32* sizeInOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  u32 stored = 0;
  s32 status = copy_host_name(buffer, sizeInOut, &stored);
  if (status == KTR_SUCCESS) *sizeInOut = stored + 1;
  return status;
}

s32 GetIPFQDN(astring* buffer, u32* sizeInOut) {
  if (bGIPSuptInit != TRUE) return kIPSupportNotAttached;
  u32 stored = 0;
  s32 status = copy_host_name(buffer, sizeInOut, &stored);
  if (status == KTR_SUCCESS) *sizeInOut = stored;
  return status;
}

s32 UCS2GetIPHostName(ustring* buffer, u32* sizeInOut) {
  return ucs2_host_name<kHostNameBuffer>(GetIPHostName, buffer, sizeInOut);
}

s32 UCS2GetIPFQDN(ustring* buffer, u32* sizeInOut) {
  return ucs2_host_name<kFQDNBuffer>(GetIPFQDN, buffer, sizeInOut);
}

}  // extern "C"

/*
 * Fetches the host name into the caller's buffer, which ends up holding a terminated string even
 * when the lookup fails.
 */
#include "eventlog/log_host_name.h"

#include <ktrbas/support/network.h>

namespace ktr {

s32 log_host_name(char* buffer, u32 size) {
  if (buffer == nullptr || size == 0) return KTR_BAD_ARGUMENT;
  buffer[0] = '\0';
  u32 sizeInOut = size;
  s32 status = GetIPHostName(buffer, &sizeInOut);
  buffer[size - 1] = '\0';
  return status;
}

}  // namespace ktr

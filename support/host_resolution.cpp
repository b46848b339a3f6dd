#include "support/host_resolution.h"

#include <sys/socket.h>

#include <cerrno>

namespace ktr {

namespace {

constexpr u32 kFirstWorkSize = 1024;
// Far above any real answer: a resolver that keeps asking for more is refused.
constexpr u32 kMaxWorkSize = 1u << 20;

}  // namespace

s32 ResolvedHost::resolve(const char* name) {
  for (u32 size = kFirstWorkSize; size <= kMaxWorkSize; size *= 2) {
    if (!work_.allocate(size)) return KTR_OUT_OF_MEMORY;
    struct hostent* result = nullptr;
    int lookupError = 0;
    int status = gethostbyname2_r(name, AF_INET, &entry_, work_.get(), size, &result, &lookupError);
    if (status == ERANGE) continue;
    if (status != 0 || result == nullptr || entry_.h_length != 4 || entry_.h_addr_list == nullptr) {
      return KTR_FAILED;
    }
    return KTR_SUCCESS;
  }
  return KTR_FAILED;
}

}  // namespace ktr

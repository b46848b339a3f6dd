// Bounded reads of environment variables.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/wide_string.h>

#include <cstdlib>
#include <cstring>

#include "text/bounded_status.h"

namespace {
using namespace ktr::bounded;
}  // namespace

extern "C" {

// Serves a two-step read: a call with a null dst and size 0 only reports the room needed, and a
// second call fills the buffer. For the value "abc" needed becomes 4; a 3-byte buffer then gives
// kTooSmall with needed still 4 and dst untouched.
s32 getenv_s(size_t* needed, astring* dst, size_t size, const astring* name) {
  if (needed == nullptr) return kInvalid;
  if ((size != 0 && dst == nullptr) || (size == 0 && dst != nullptr)) return kInvalid;
  if (name == nullptr) return kInvalid;

  const char* value = std::getenv(name);
  // An unset variable succeeds with needed 0, while one set to an empty value gives 1.
  if (value == nullptr) {
    *needed = 0;
    if (dst != nullptr) dst[0] = '\0';
    return kOk;
  }
  size_t length = std::strlen(value);
  *needed = length + 1;
  if (size == 0) return kOk;
  if (size < length + 1) return kTooSmall;
  std::memcpy(dst, value, length + 1);
  return kOk;
}

s32 _dupenv_s(astring** out, size_t* length, const astring* name) {
  if (out == nullptr || length == nullptr || name == nullptr) return kInvalid;
  *out = nullptr;
  *length = 0;

  size_t needed = 0;
  int status = getenv_s(&needed, nullptr, 0, name);
  if (status != kOk) return status;
  // The first read reports an unset variable as kOk with 0, which becomes an error here.
  if (needed == 0) return kInvalid;

  auto* copy = static_cast<astring*>(SMAllocMem(static_cast<u32>(needed)));
  if (copy == nullptr) return kNoMemory;
  status = getenv_s(length, copy, needed, name);
  if (status != kOk) {
    // The variable grew between the two reads.
    SMFreeMem(copy);
    *length = 0;
    return status;
  }
  *out = copy;
  return kOk;
}

}  // extern "C"

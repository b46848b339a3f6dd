// File opening that reports the system error number, and bounded temporary names.
#include <ktrbas/text/wide_string.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/bounded_status.h"

namespace {

using namespace ktr::bounded;

// What a file created through _sopen_s gets before the umask: the same as
// fopen gives. open() without a mode would take whatever the stack holds.
constexpr mode_t kCreateMode = 0666;

}  // namespace

extern "C" {

s32 fopen_s(FILE** out, const astring* path, const astring* mode) {
  if (out == nullptr || path == nullptr || mode == nullptr) return kInvalid;
  *out = std::fopen(path, mode);
  return *out != nullptr ? kOk : errno;
}

s32 _sopen_s(s32* out, const astring* path, s32 flags) {
  if (path == nullptr || out == nullptr) return kInvalid;
  *out = ::open(path, flags, kCreateMode);
  return *out != -1 ? kOk : errno;
}

s32 tmpnam_s(astring* dst, size_t size) {
  if (size == 0 || dst == nullptr) return kInvalid;
  // tmpnam writes up to L_tmpnam bytes: make the name in a buffer of that size
  // and hand it over only when it fits the caller's.
  char name[L_tmpnam];
  if (std::tmpnam(name) == nullptr) return kCallFailed;
  size_t length = std::strlen(name);
  if (length >= size) return kTooSmall;
  std::memcpy(dst, name, length + 1);
  return kOk;
}

}  // extern "C"

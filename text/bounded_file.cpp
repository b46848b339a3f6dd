// File opening that reports the system error number, and bounded temporary names.
#include <ktrbas/text/wide_string.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "text/bounded_status.h"

namespace {

using namespace ktr::bounded;

// What a file created through _sopen_s gets before the umask: the same as
// fopen gives. open() without a mode would take whatever the stack holds.
constexpr mode_t kCreateMode = 0666;

// Temporary names have the C library's form, P_tmpdir "/file" and six
// letters or digits ("/tmp/fileQ3x9Za"), and name nothing that exists when
// they are made. They are made here rather than with tmpnam, which the
// linker warns about in every program built with the library: a name is only
// a name, and a caller that must not race another process opens it with
// O_EXCL as it would have to with tmpnam's.
constexpr char kNameStem[] = P_tmpdir "/file";
constexpr size_t kRandomLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = sizeof kLetters - 1;

// Bits for the letters: from the kernel's generator, or from the clock and the
// process when it has none to give.
u64 random_bits() {
  u64 bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  static std::atomic<u64> counter{0};
  u64 turn = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return (static_cast<u64>(now.tv_nsec) << 20) ^ static_cast<u64>(now.tv_sec) ^
         (static_cast<u64>(getpid()) << 40) ^ (turn * 0x9E3779B97F4A7C15ull);
}

// A name of that form for no existing file into name (room for L_tmpnam
// bytes); false when TMP_MAX tries found none, or when the folder cannot be
// looked into (any answer but "no such file" other than "it exists").
bool make_temporary_name(char (&name)[L_tmpnam]) {
  static_assert(sizeof kNameStem + kRandomLetters <= L_tmpnam);
  std::memcpy(name, kNameStem, sizeof kNameStem - 1);
  char* letters = name + sizeof kNameStem - 1;
  letters[kRandomLetters] = '\0';
  for (unsigned attempt = 0; attempt < TMP_MAX; ++attempt) {
    u64 bits = random_bits();
    for (size_t k = 0; k < kRandomLetters; ++k, bits /= kLetterCount) letters[k] = kLetters[bits % kLetterCount];
    struct stat seen{};
    if (::lstat(name, &seen) == 0) continue;
    return errno == ENOENT;
  }
  return false;
}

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
  // Names are made in a buffer of L_tmpnam bytes and handed over only when
  // they fit the caller's.
  char name[L_tmpnam];
  if (!make_temporary_name(name)) return kCallFailed;
  size_t length = std::strlen(name);
  if (length >= size) return kTooSmall;
  std::memcpy(dst, name, length + 1);
  return kOk;
}

}  // extern "C"

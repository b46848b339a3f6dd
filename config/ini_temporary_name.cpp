// Temporary file names for rewrites: created exclusively in the file's own
// directory, so that no existing file or planted link is ever reused.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <ktrbas/ini/writer.h>

#include "config/ini_temporary_name.h"

namespace {

constexpr u32 kNameSize = 20;  // 19 bytes and the NUL
constexpr char kPrefix[] = ".ktrini";
constexpr u32 kRandomChars = kNameSize - 1 - (sizeof kPrefix - 1);
constexpr int kAttempts = 100;

std::atomic<u32> g_nameCounter{0};

u64 mix(u64 x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

void make_name(char* name) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  u8 random[kRandomChars];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet: process, time and a counter still make names unlikely to meet.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    u64 seed = mix((static_cast<u64>(::getpid()) << 32) ^ static_cast<u64>(now.tv_nsec) ^
                   (static_cast<u64>(now.tv_sec) << 20) ^ g_nameCounter.fetch_add(1));
    for (u32 i = 0; i < kRandomChars; ++i) {
      if (i % 8 == 0) seed = mix(seed + i);
      random[i] = static_cast<u8>(seed >> (8 * (i % 8)));
    }
  }
  std::memcpy(name, kPrefix, sizeof kPrefix - 1);
  for (u32 i = 0; i < kRandomChars; ++i) name[sizeof kPrefix - 1 + i] = kAlphabet[random[i] % 36];
  name[kNameSize - 1] = '\0';
}

}  // namespace

namespace ktr::ini {

s32 create_temporary_file(const char* directory, char* name, u32* size, int* fd) {
  *fd = -1;
  if (directory == nullptr || name == nullptr || size == nullptr) return KTR_INVALID_PARAMETER;
  if (*size < kNameSize) {
    *size = kNameSize;
    return KTR_BUFFER_TOO_SMALL;
  }
  int dirfd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return KTR_NOT_FOUND;
  if (::faccessat(dirfd, ".", X_OK, AT_EACCESS) != 0) {
    ::close(dirfd);
    return KTR_NOT_FOUND;
  }
  char candidate[kNameSize];
  s32 status = KTR_DUPLICATE;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    make_name(candidate);
    // Owner-only until the writer gives it the mode of the file it replaces.
    *fd = ::openat(dirfd, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (*fd >= 0) {
      status = KTR_SUCCESS;
      break;
    }
    if (errno != EEXIST) break;
  }
  ::close(dirfd);
  if (status != KTR_SUCCESS) return status;
  std::memcpy(name, candidate, kNameSize);
  *size = kNameSize;
  return KTR_SUCCESS;
}

}  // namespace ktr::ini

extern "C" s32 GetTmpFile(const astring* directory, astring* name, u32* size) {
  int fd = -1;
  s32 status = ktr::ini::create_temporary_file(directory, name, size, &fd);
  if (fd >= 0) ::close(fd);
  return status;
}

#include "support/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace ktr {

int open_own_file(const char* path, int access, bool create, mode_t mode, bool* created) {
  const int flags = access | O_CLOEXEC | O_NOFOLLOW;
  if (created != nullptr) *created = false;
  if (create) {
    // Exclusive creation tells reliably whether the file was there before.
    int fd = ::open(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      ::fchmod(fd, mode);
      if (created != nullptr) *created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return ::open(path, flags);
}

}  // namespace ktr

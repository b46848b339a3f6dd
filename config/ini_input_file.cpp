#include "config/ini_input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktr::ini {

bool InputFile::open(const char* path) {
  close();
  // Non-blocking so that a pipe planted at the path cannot hang the open.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  stream_ = ::fdopen(fd, "r");
  if (stream_ == nullptr) {
    ::close(fd);
    return false;
  }
  return true;
}

void InputFile::close() {
  if (stream_ != nullptr) std::fclose(stream_);  // NOLINT(cert-err33-c): read-only stream, nothing to lose on close
  stream_ = nullptr;
}

}  // namespace ktr::ini

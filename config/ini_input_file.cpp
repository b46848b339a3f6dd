#include "config/ini_input_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace ktr::ini {

bool InputFile::open(const char* path, FinalLink link) {
  close();
  // A pipe planted at the path can neither hang the open nor pass for a file.
  int fd = open_checked(path, {O_RDONLY, 0, FileCheck::kRead, link}, nullptr);
  if (fd < 0) return false;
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

#include "config/ini_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "support/safe_open.h"

namespace ktr::ini {

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  // NOLINTNEXTLINE(cert-err33-c): the unfinished file is removed next; finish() checks its close
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (path_ != nullptr) ::unlink(path_);
  path_ = nullptr;
}

bool OutputFile::create(const char* path, u32 mode) {
  bool created = false;
  const SafeOpen how = {O_WRONLY | O_CREAT, static_cast<mode_t>(mode & 0666u), FileCheck::kOwnWrite,
                        FinalLink::kRefuse};
  int fd = open_checked(path, how, &created);
  if (fd < 0) return false;
  if (!created && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  return adopt(fd, path, mode);
}

bool OutputFile::adopt(int fd, const char* path, u32 mode) {
  path_ = path;
  // The creation mask may have narrowed the mode, and an existing file keeps
  // its own: set the one wanted on the descriptor.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    ::close(fd);
    return false;
  }
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    ::close(fd);
    return false;
  }
  return true;
}

bool OutputFile::buffer(u32 size) {
  if (stream_ == nullptr || !buffer_.allocate(size)) return false;
  // The file is private until it is moved into place, so nothing needs its
  // lines before finish() flushes them: they go out in blocks of the buffer.
  return std::setvbuf(stream_, buffer_.get(), _IOFBF, size) == 0;
}

bool OutputFile::finish() {
  if (stream_ == nullptr) return false;
  bool ok = std::fflush(stream_) == 0 && ::fsync(fileno(stream_)) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  return ok;
}

void sync_directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  int fd = -1;
  if (slash == nullptr) {
    fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else if (slash == path) {
    fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    // On the stack: the swap is done, and running short of memory now must
    // not turn it into a failure.
    char directory[PATH_MAX];
    size_t n = static_cast<size_t>(slash - path);
    if (n >= sizeof directory) return;
    std::memcpy(directory, path, n);
    directory[n] = '\0';
    fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace ktr::ini

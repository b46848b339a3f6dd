/*
 * Puts a stdio stream over a descriptor from host(), with its reads going back through host() and
 * retried when a signal interrupts them.
 */
#include "support/host_stream.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/host.h"

namespace ktr {

namespace {

ssize_t read_host(void* cookie, char* buffer, size_t size) {
  int fd = *static_cast<int*>(cookie);
  for (;;) {
    ssize_t got = host().read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

HostStream::HostStream(const char* path) {
  fd_ = host().open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd_ < 0) return;
  cookie_io_functions_t functions{};
  functions.read = read_host;
  // The cookie is the address of fd_, so the object must stay where it was built. No close
  // function is set, so fclose leaves the descriptor open for the destructor to close.
  stream_ = fopencookie(&fd_, "r", functions);
  if (stream_ == nullptr) {
    host().close(fd_);
    fd_ = -1;
  }
}

HostStream::~HostStream() {
  if (stream_ != nullptr) std::fclose(stream_);  // NOLINT(cert-err33-c): read-only stream, nothing to lose on close
  if (fd_ >= 0) host().close(fd_);
}

}  // namespace ktr

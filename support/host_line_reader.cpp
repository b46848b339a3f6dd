/*
 * Reads a file through host() in chunks of up to 1024 bytes and hands it out line by line. next()
 * copies from the buffer and has fill() reload it once used up. End of file or a read error
 * sticks, so fill() does not read again.
 */
#include "support/host_line_reader.h"

#include <cerrno>

#include "platform/host.h"

namespace ktr {

// cppcheck-suppress uninitMemberVar ; buffer_ is read only up to len_, which fill() sets
HostLineReader::HostLineReader(const char* path) {
  fd_ = host().open(path, O_RDONLY | O_CLOEXEC, 0);
}

HostLineReader::~HostLineReader() {
  if (fd_ >= 0) host().close(fd_);
}

bool HostLineReader::fill() {
  if (end_) return false;
  for (;;) {
    ssize_t got = host().read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      end_ = true;
      return false;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(got);
    return true;
  }
}

bool HostLineReader::next(char* line, size_t capacity) {
  if (fd_ < 0 || capacity < 2) return false;
  size_t used = 0;
  bool any = false;
  truncated_ = false;
  for (;;) {
    if (pos_ == len_ && !fill()) break;
    any = true;
    char c = buffer_[pos_++];
    // One byte is kept for the NUL: with capacity 4, "abcdef" gives "abc" and the rest is read but
    // dropped.
    if (used < capacity - 1) {
      line[used++] = c;
    } else {
      truncated_ = true;
    }
    if (c == '\n') break;
  }
  line[used] = '\0';
  return any;
}

}  // namespace ktr

// Line-by-line reading of a system configuration file opened through the Host.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>

namespace ktr {

class HostLineReader {
 public:
  // Opens path read-only through host(); is_open() tells whether that worked.
  explicit HostLineReader(const char* path);
  ~HostLineReader();
  HostLineReader(const HostLineReader&) = delete;
  HostLineReader& operator=(const HostLineReader&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads the next line into line (capacity bytes, at least 2) with its
  // newline, NUL-terminated. A line longer than capacity - 1 bytes keeps its
  // first capacity - 1 bytes; the rest of it is skipped, so the tail of an
  // overlong line is never taken for a line of its own. False at the end of
  // the file or on a read error.
  bool next(char* line, size_t capacity);
  // Whether the last line read was cut to the capacity.
  bool truncated() const { return truncated_; }

 private:
  bool fill();
  int fd_ = -1;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool end_ = false;
  bool truncated_ = false;
  char buffer_[1024];
};

}  // namespace ktr

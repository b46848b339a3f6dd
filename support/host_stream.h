// A read-only stdio stream over a fixed system path opened through host(),
// for the readers that scan streams.
#pragma once

#include <cstdio>

namespace ktr {

class HostStream {
 public:
  // Opens path through host(); stream() is NULL when that fails.
  explicit HostStream(const char* path);
  ~HostStream();
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;

  FILE* stream() const { return stream_; }

 private:
  FILE* stream_ = nullptr;
  int fd_ = -1;
};

}  // namespace ktr

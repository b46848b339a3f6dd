// Opening an INI file for reading.
#pragma once

#include <cstdio>

#include "support/safe_open.h"

namespace ktr::ini {

// An INI file open for reading, closed with it.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens path for reading; false when it is missing, unreadable or not a
  // regular file (a directory, a device or a pipe is no INI file), or when
  // link refuses the link at its last name.
  bool open(const char* path, FinalLink link = FinalLink::kFollow);
  void close();
  FILE* stream() const { return stream_; }

 private:
  FILE* stream_ = nullptr;
};

}  // namespace ktr::ini

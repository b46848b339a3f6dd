// Reading an INI stream one line piece at a time.
#pragma once

#include <cstdio>

#include <ktrbas/types.h>

#include "config/ini_format.h"
#include "support/heap_block.h"

namespace ktr::ini {

enum class LineRead { kLine, kEnd, kError };

// One line piece in a heap buffer of kLineBufferSize bytes: at most
// kLineReadSize - 1 bytes, through the line feed when it comes first. The
// bytes are kept as read (NUL bytes included, so a copy passes them on);
// parsing sees the text up to the first NUL.
class LineBuffer {
 public:
  bool allocate() { return bytes_.allocate(kLineBufferSize); }

  // Reads the next piece from stream.
  LineRead read(FILE* stream);

  const char* text() const { return bytes_.get(); }
  char* data() { return bytes_.get(); }
  // Bytes read, the line feed included when there was one.
  u32 length() const { return length_; }
  bool ends_line() const { return length_ != 0 && bytes_[length_ - 1] == '\n'; }

 private:
  HeapBlock<char> bytes_;
  u32 length_ = 0;
};

// Writes the piece's bytes to stream; false on a short write.
bool write_line(const LineBuffer& line, FILE* stream);

}  // namespace ktr::ini

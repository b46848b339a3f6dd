// Line pieces are read byte by byte from the stream's own buffer: unlike a
// string read, this keeps the count of bytes when the line holds NUL bytes,
// so the writer copies such lines unchanged.
#include "config/ini_line_reader.h"

namespace ktr::ini {

LineRead LineBuffer::read(FILE* stream) {
  char* out = bytes_.get();
  u32 n = 0;
  flockfile(stream);
  while (n < kLineReadSize - 1) {
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    out[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  bool failed = n == 0 && ferror_unlocked(stream) != 0;
  funlockfile(stream);
  out[n] = '\0';
  length_ = n;
  if (failed) return LineRead::kError;
  return n == 0 ? LineRead::kEnd : LineRead::kLine;
}

bool write_line(const LineBuffer& line, FILE* stream) {
  return std::fwrite(line.text(), 1, line.length(), stream) == line.length();
}

}  // namespace ktr::ini

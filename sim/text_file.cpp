/*
 * Serves reads from a text held in memory, under a mutex shared with set_text(), so one read sees
 * either the old text or the new one.
 */
#include "sim/text_file.h"

#include <fcntl.h>

#include <cstring>

namespace ktr::sim {

ssize_t read_from(const void* content, size_t length, void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  if (static_cast<uint64_t>(offset) >= length) return 0;
  size_t start = static_cast<size_t>(offset);
  // The start is below length here, so the subtraction cannot wrap: offset 8 of 10 bytes with
  // count 5 copies 2.
  size_t n = count < length - start ? count : length - start;
  std::memcpy(buf, static_cast<const char*>(content) + start, n);
  return static_cast<ssize_t>(n);
}

void TextFile::set_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
}

std::string TextFile::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

int TextFile::check_open(int access_mode) { return access_mode == O_RDONLY ? 0 : -EACCES; }

ssize_t TextFile::read_at(void* buf, size_t count, off_t offset) {
  std::lock_guard lock(mutex_);
  return read_from(text_.data(), text_.size(), buf, count, offset);
}

off_t TextFile::size() {
  std::lock_guard lock(mutex_);
  return static_cast<off_t>(text_.size());
}

}  // namespace ktr::sim

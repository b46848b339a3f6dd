/*
 * Serves reads from text that show_ makes afresh and passes writes to store_, logging what was
 * accepted. The mutex guards only that log; both callbacks run outside it, so a store may call
 * writes().
 */
#include "sim/attribute_file.h"

#include <fcntl.h>

#include "sim/text_file.h"

namespace ktr::sim {

std::vector<std::string> AttributeFile::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int AttributeFile::check_open(int access_mode) {
  bool reads = access_mode == O_RDONLY || access_mode == O_RDWR;
  bool writes = access_mode == O_WRONLY || access_mode == O_RDWR;
  if ((reads && !show_) || (writes && !store_)) return -EACCES;
  return 0;
}

ssize_t AttributeFile::read_at(void* buf, size_t count, off_t offset) {
  if (!show_) return -EIO;
  std::string shown = show_();
  return read_from(shown.data(), shown.size(), buf, count, offset);
}

ssize_t AttributeFile::write_at(const void* buf, size_t count, off_t) {
  // The driver sees each write whole, whatever the file offset.
  if (!store_) return -EIO;
  std::string_view bytes(static_cast<const char*>(buf), count);
  ssize_t accepted = store_(bytes);
  if (accepted > 0) {
    std::lock_guard lock(mutex_);
    // Only the accepted part is logged: a store that takes 3 of 5 bytes adds those 3, while 0 or a
    // negated errno adds nothing.
    writes_.emplace_back(bytes.substr(0, static_cast<size_t>(accepted)));
  }
  return accepted;
}

// With both callbacks the permissions are 0644, with only a show 0444.
mode_t AttributeFile::mode() { return S_IFREG | (show_ ? 0444 : 0) | (store_ ? 0200 : 0); }

}  // namespace ktr::sim

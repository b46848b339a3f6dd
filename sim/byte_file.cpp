/*
 * Keeps a file's bytes in a mutex-guarded vector, in one of two modes. With a capacity the vector
 * is held at exactly that length by every operation; without one, writes extend it and truncation
 * empties it.
 */
#include "sim/byte_file.h"

#include <cstring>

#include "sim/text_file.h"

namespace ktr::sim {

namespace {
// A file without a capacity grows, but not without bound.
constexpr uint64_t kMaxGrowth = uint64_t{1} << 26;
}  // namespace

ByteFile::ByteFile(std::string_view initial, std::optional<size_t> capacity)
    : bytes_(initial.begin(), initial.end()), capacity_(capacity) {
  // Pads short initial contents with zeros or cuts long ones, so the size equals the capacity from
  // the start.
  if (capacity_) bytes_.resize(*capacity_);
}

std::string ByteFile::contents() const {
  std::lock_guard lock(mutex_);
  return std::string(bytes_.begin(), bytes_.end());
}

void ByteFile::set_contents(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.assign(bytes.begin(), bytes.end());
  if (capacity_) bytes_.resize(*capacity_);
}

ssize_t ByteFile::read_at(void* buf, size_t count, off_t offset) {
  std::lock_guard lock(mutex_);
  return read_from(bytes_.data(), bytes_.size(), buf, count, offset);
}

ssize_t ByteFile::write_at(const void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  std::lock_guard lock(mutex_);
  uint64_t start = static_cast<uint64_t>(offset);
  size_t n = count;
  if (capacity_) {
    if (start >= *capacity_) return count == 0 ? 0 : -ENOSPC;
    // The write is shortened to the room left: capacity 16, offset 12 and count 8 store 4 bytes.
    n = count < *capacity_ - start ? count : static_cast<size_t>(*capacity_ - start);
  } else if (start + count > kMaxGrowth) {
    // Unlike the capacity case, a write ending past the bound is refused whole, with nothing
    // stored.
    return -EFBIG;
  }
  // Only a file without a capacity grows here; a gap between the old end and the start is filled
  // with zeros.
  if (start + n > bytes_.size()) bytes_.resize(static_cast<size_t>(start + n));
  if (n > 0) std::memcpy(bytes_.data() + start, buf, n);
  return static_cast<ssize_t>(n);
}

off_t ByteFile::size() {
  std::lock_guard lock(mutex_);
  return static_cast<off_t>(bytes_.size());
}

int ByteFile::truncate() {
  std::lock_guard lock(mutex_);
  if (capacity_) return 0;  // a fixed-size buffer keeps its size
  bytes_.clear();
  return 0;
}

}  // namespace ktr::sim

/*
 * Hands transfers to the memory image at the address the offset gives and reports the full count;
 * a negative offset gets -EINVAL before the cast makes it a huge address.
 */
#include "sim/dev_mem_file.h"

#include <sys/sysmacros.h>

namespace ktr::sim {

ssize_t DevMemFile::read_at(void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  memory_.read(static_cast<uint64_t>(offset), buf, count);
  return static_cast<ssize_t>(count);
}

ssize_t DevMemFile::write_at(const void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  memory_.write(static_cast<uint64_t>(offset), buf, count);
  return static_cast<ssize_t>(count);
}

dev_t DevMemFile::rdev() { return makedev(1, 1); }

}  // namespace ktr::sim

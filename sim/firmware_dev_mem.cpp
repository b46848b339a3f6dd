/*
 * Checks each read against the listed holes before the plain memory file serves it, counting it
 * for every hole it touches even when another one already fails it.
 */
#include "sim/firmware_dev_mem.h"

namespace ktr::sim {

void DevMemWithHoles::unreadable(uint64_t address, uint64_t length, std::optional<unsigned> failures,
                                 unsigned after) {
  std::lock_guard lock(mutex_);
  holes_.push_back({address, length, failures, after, 0});
}

unsigned DevMemWithHoles::reads_of(uint64_t address) const {
  std::lock_guard lock(mutex_);
  for (const Hole& hole : holes_) {
    if (hole.address == address) return hole.reads;
  }
  return 0;
}

ssize_t DevMemWithHoles::read_at(void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  auto from = static_cast<uint64_t>(offset);
  {
    std::lock_guard lock(mutex_);
    bool fail = false;
    for (Hole& hole : holes_) {
      // Both ranges are half-open: with a hole at 0x1000, 16 bytes from 0xFF0 end just before it
      // and do not touch it.
      if (from >= hole.address + hole.length || from + count <= hole.address) continue;
      // With after = 2 and failures = 1, reads 1 and 2 work, read 3 fails and read 4 works again.
      if (++hole.reads <= hole.after) continue;
      if (!hole.failures) {
        fail = true;
      } else if (*hole.failures > 0) {
        --*hole.failures;
        fail = true;
      }
    }
    if (fail) return -EIO;
  }
  return DevMemFile::read_at(buf, count, offset);
}

}  // namespace ktr::sim

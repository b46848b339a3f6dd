/*
 * Turns a transfer into single-byte port accesses at rising port numbers, with reads and writes
 * sharing one clamp so that neither runs past the last port.
 */
#include "sim/dev_port_file.h"

#include <sys/sysmacros.h>

namespace ktr::sim {

namespace {
constexpr off_t kPortCount = 0x10000;

// Needs offset >= 0, which both callers check first. Four bytes at 0xFFFE find room for 2, so 2
// are moved; at 0x10000 the result is 0, which a reader sees as end of file.
size_t ports_from(size_t count, off_t offset) {
  if (offset >= kPortCount) return 0;
  size_t room = static_cast<size_t>(kPortCount - offset);
  return count < room ? count : room;
}
}  // namespace

ssize_t DevPortFile::read_at(void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  auto* out = static_cast<uint8_t*>(buf);
  size_t n = ports_from(count, offset);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<uint8_t>(ports_.read(static_cast<uint16_t>(offset + static_cast<off_t>(i)), 1, PortPath::dev_port));
  }
  return static_cast<ssize_t>(n);
}

ssize_t DevPortFile::write_at(const void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  const auto* in = static_cast<const uint8_t*>(buf);
  size_t n = ports_from(count, offset);
  for (size_t i = 0; i < n; ++i) {
    ports_.write(static_cast<uint16_t>(offset + static_cast<off_t>(i)), 1, in[i], PortPath::dev_port);
  }
  return static_cast<ssize_t>(n);
}

dev_t DevPortFile::rdev() { return makedev(1, 4); }

}  // namespace ktr::sim

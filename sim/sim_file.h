// A simulated kernel file: a device node, a sysfs or procfs file. The file
// table hands out descriptors for it and keeps the file offset; the file
// only answers transfers at an offset. Results follow the kernel's
// convention inside the kernel: a count, or a negated errno.
//
// A new model (a driver's files, a device node) is a small subclass.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace ktr::sim {

class SimFile {
 public:
  virtual ~SimFile() = default;

  // Whether an open with this access mode (O_RDONLY, O_WRONLY, O_RDWR) is
  // allowed: 0, or a negated errno.
  virtual int check_open(int access_mode) { return 0; }

  virtual ssize_t read_at(void* buf, size_t count, off_t offset) { return -EINVAL; }
  virtual ssize_t write_at(const void* buf, size_t count, off_t offset) { return -EINVAL; }

  // The size stat reports and SEEK_END seeks from.
  virtual off_t size() { return 0; }
  // Type and permission bits for stat.
  virtual mode_t mode() { return S_IFREG | 0644; }
  // The owning user for stat: kernel files belong to root.
  virtual uid_t owner() { return 0; }
  // Device number of a device node.
  virtual dev_t rdev() { return 0; }
  // O_TRUNC on open.
  virtual int truncate() { return 0; }
  virtual int fsync() { return 0; }

  virtual int ioctl(unsigned long request, void* arg) { return -ENOTTY; }

  // Whether mmap is offered. A mapping is a copy of read_at's bytes; the
  // bytes changed through a writable shared mapping go back with write_at.
  virtual bool mappable() { return false; }
  // Whether the file's offsets are physical addresses of the memory image:
  // its read-only mappings are read again when the memory changes.
  virtual bool views_physical_memory() { return false; }
};

}  // namespace ktr::sim

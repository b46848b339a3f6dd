// Opening a log file and writing a record in one call.
#pragma once

#include <sys/uio.h>

#include <ktrbas/types.h>

namespace ktr {

// A log file's descriptor, closed when it goes.
class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens path for reading and writing (flags may add O_APPEND), making it
  // when missing; never through a link, never inherited by an exec'd child,
  // never a FIFO, a hard-linked file or another account's file. The file
  // gets mode on the descriptor. False when it cannot be opened.
  bool open(const char* path, int flags, u32 mode);
  int fd() const { return fd_; }
  // The file's size, or false.
  bool size(u64* size) const;
  // Writes the pieces with one call (more only when the system writes less),
  // at offset, or at the end for a file opened with O_APPEND (offset < 0):
  // 0, or 19 when a write failed.
  s32 write(const iovec* pieces, int count, s64 offset) const;

 private:
  int fd_ = -1;
};

}  // namespace ktr

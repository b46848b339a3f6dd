// The file lock of an INI path, held for the span of one read or write.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

inline constexpr u32 kLockShared = 1;
inline constexpr u32 kLockExclusive = 2;

class PathLock {
 public:
  PathLock() = default;
  ~PathLock() { release(); }
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

  // Takes the lock named by path in mode; wait exactly TRUE waits without
  // limit. 0 held, 272 when the lock cannot be made, otherwise the lock's status.
  s32 acquire(const char* path, u32 mode, booln wait);
  void release();

 private:
  void* handle_ = nullptr;
  bool held_ = false;
};

}  // namespace ktr::ini

// The record behind a file-lock handle: the common header (its derived name
// is the lock file's path), then the lock's own fields.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

// Values of the mode field; the acquire modes are the same numbers.
inline constexpr u32 kFileLockNotHeld = 0;
inline constexpr u32 kFileLockShared = 1;
inline constexpr u32 kFileLockExclusive = 2;

struct FileLockRecord {
  OSSyncInfo header;
  astring* pLockName;  // copy of the lock name: the key in the lock table
  void* mutex;         // unnamed mutex: the threads of this process take turns
  u32 mode;            // kFileLockNotHeld, kFileLockShared or kFileLockExclusive
  s32 fd;              // the lock file while the lock is held, else -1
} __attribute__((packed));

// The record behind handle when it is a file lock, else nullptr.
inline FileLockRecord* file_lock_record(void* handle) {
  auto* record = static_cast<FileLockRecord*>(handle);
  if (record == nullptr || record->header.kind != OS_SYNC_KIND_FILE_LOCK) return nullptr;
  return record;
}

// Gives the lock file open on lockFd the read and write bits of the protected
// file (0644 when that file does not exist). 0, or -1 when the lock file
// cannot be examined or changed.
s32 mirror_permissions(const char* protectedPath, int lockFd);

}  // namespace ktr

// The cross-process half of a file lock: a record lock on the lock file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <ktrbas/support/filelock.h>

#include "support/file_lock_record.h"
#include "support/own_file.h"
#include "support/record_lock.h"

namespace {

// Opens the lock file, polls for a record lock on the whole of it and keeps the descriptor in the
// record until release unlocks and closes it. OSFileLockAcquire enters with the record's mutex
// held, so one thread at a time uses the fd field.
constexpr mode_t kNewLockFileMode = 0600;

}  // namespace

extern "C" {

s32 OSFileLockGlobalLockAcquire(void* record, u32 mode, u32 timeout) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(record);
  if (lock == nullptr) return KTR_BAD_ARGUMENT;
  int access;
  short type;
  // A read lock needs a descriptor open for reading and a write lock one open for writing, so the
  // access follows the mode.
  if (mode == ktr::kFileLockShared) {
    access = O_RDONLY;
    type = F_RDLCK;
  } else if (mode == ktr::kFileLockExclusive) {
    access = O_WRONLY;
    type = F_WRLCK;
  } else {
    return KTR_BAD_ARGUMENT;
  }

  int fd = ktr::open_own_file(lock->header.pName, access, true, kNewLockFileMode, nullptr);
  if (fd < 0) return errno == EACCES ? KTR_ACCESS_DENIED : KTR_FAILED;

  ktr::PollingWait wait(timeout);
  switch (ktr::lock_whole_file(fd, type, timeout, wait)) {
    case ktr::RecordLockResult::kLocked:
      // Closing a descriptor of the file would drop the process's record lock, so the locked one
      // stays open in the record.
      lock->fd = fd;
      return KTR_SUCCESS;
    case ktr::RecordLockResult::kTimedOut:
      ::close(fd);
      lock->fd = -1;
      return KTR_TIMED_OUT;
    case ktr::RecordLockResult::kBadDescriptor:
    case ktr::RecordLockResult::kFailed:
      break;
  }
  ::close(fd);
  lock->fd = -1;
  return KTR_FAILED;
}

s32 OSFileLockGlobalLockRelease(void* record) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(record);
  if (lock == nullptr) return KTR_BAD_ARGUMENT;
  // An fd of -1 means nothing is held, so a second release stops here.
  if (lock->fd == -1) return KTR_INVALID_PARAMETER;
  // The result is kept for the return value, because the descriptor is closed and cleared even
  // when unlocking fails.
  bool unlocked = ktr::unlock_whole_file(lock->fd);
  ::close(lock->fd);
  lock->fd = -1;
  return unlocked ? KTR_SUCCESS : KTR_FAILED;
}

}  // extern "C"

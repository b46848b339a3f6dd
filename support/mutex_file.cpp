// The file of a named mutex: processes exclude each other with a record lock
// on it; a handle that could only open it for reading takes a shared lock.
#include <fcntl.h>
#include <unistd.h>

#include <ktrbas/support/sync.h>

#include "support/mutex_record.h"
#include "support/own_file.h"
#include "support/permission_word.h"
#include "support/record_lock.h"

namespace {

// The named mutex behind record, or nullptr.
ktr::MutexRecord* named_mutex(void* record) {
  ktr::MutexRecord* mutex = ktr::mutex_record(record);
  return mutex != nullptr && ktr::is_named(mutex) ? mutex : nullptr;
}

}  // namespace

extern "C" {

s32 OSMutexFileOpen(void* record, booln create, u32 permissionWord) {
  ktr::MutexRecord* mutex = named_mutex(record);
  if (mutex == nullptr) return KTR_FAILED;
  const bool creating = create == TRUE;
  const mode_t mode = ktr::mode_from_permission_word(permissionWord);
  const char* path = mutex->header.pName;

  int fd = ktr::open_own_file(path, O_WRONLY, creating, mode, nullptr);
  if (fd >= 0) {
    mutex->writable = TRUE;
  } else {
    fd = ktr::open_own_file(path, O_RDONLY, creating, mode, nullptr);
    mutex->writable = FALSE;
  }
  mutex->slot.fd = fd;
  return fd >= 0 ? KTR_SUCCESS : KTR_FAILED;
}

s32 OSMutexFileLock(void* record, u32 timeout) {
  ktr::MutexRecord* mutex = named_mutex(record);
  if (mutex == nullptr) return KTR_FAILED;
  ktr::PollingWait wait(timeout);
  for (;;) {
    const short type = mutex->writable == TRUE ? F_WRLCK : F_RDLCK;
    switch (ktr::lock_whole_file(mutex->slot.fd, type, timeout, wait)) {
      case ktr::RecordLockResult::kLocked:
        return KTR_SUCCESS;
      case ktr::RecordLockResult::kTimedOut:
        return KTR_TIMED_OUT;
      case ktr::RecordLockResult::kBadDescriptor:
        // The descriptor was closed under us: open the file again and retry.
        if (OSMutexFileOpen(record, FALSE, 0) != KTR_SUCCESS) return KTR_FAILED;
        continue;
      case ktr::RecordLockResult::kFailed:
        return KTR_FAILED;
    }
  }
}

s32 OSMutexFileUnLock(void* record) {
  ktr::MutexRecord* mutex = named_mutex(record);
  if (mutex == nullptr) return KTR_FAILED;
  return ktr::unlock_whole_file(mutex->slot.fd) ? KTR_SUCCESS : KTR_FAILED;
}

s32 OSMutexFileClose(void* record) {
  ktr::MutexRecord* mutex = named_mutex(record);
  if (mutex == nullptr) return KTR_SUCCESS;
  if (mutex->slot.fd != -1) ::close(mutex->slot.fd);
  mutex->slot.fd = -1;
  return KTR_SUCCESS;
}

}  // extern "C"

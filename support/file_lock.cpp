// File locks: shared or exclusive access to a file by name, across processes
// (a record lock on the lock file) and between the threads of one process
// (the record's mutex, which makes them take turns whatever the mode).
#include <ktrbas/support/filelock.h>

#include "support/file_lock_record.h"

extern "C" {

void* OSFileLockCreate(const astring* name) {
  if (name == nullptr) return nullptr;
  return OSFileLockInfoGet(name);
}

s32 OSFileLockAcquire(void* handle, u32 mode, u32 timeout) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(handle);
  if (lock == nullptr) return KTR_BAD_ARGUMENT;
  // The timeout applies to the mutex and to the record lock separately.
  if (s32 status = OSMutexLock(lock->mutex, timeout); status != KTR_SUCCESS) return status;
  if (s32 status = OSFileLockGlobalLockAcquire(lock, mode, timeout); status != KTR_SUCCESS) {
    OSMutexUnLock(lock->mutex);
    return status;
  }
  lock->mode = mode;
  return KTR_SUCCESS;
}

s32 OSFileLockRelease(void* handle) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(handle);
  if (lock == nullptr) return KTR_BAD_ARGUMENT;
  // A writer may have created or changed the protected file meanwhile.
  if (lock->mode == ktr::kFileLockExclusive) OSFileLockCheckFilePerm(lock);
  lock->mode = ktr::kFileLockNotHeld;
  OSFileLockGlobalLockRelease(lock);
  OSMutexUnLock(lock->mutex);
  return KTR_SUCCESS;
}

void OSFileLockDestroy(void* handle) {
  // Records live in the lock table until the layer detaches.
  (void)handle;
}

void* SUPTMiscFileLockCreate(const astring* name) { return OSFileLockCreate(name); }

s32 SUPTMiscFileLock(void* handle, u32 mode, booln wait) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  return OSFileLockAcquire(handle, mode, wait == TRUE ? OS_SYNC_WAIT_FOREVER : 0);
}

void SUPTMiscFileUnLock(void* handle) {
  if (handle == nullptr) return;
  OSFileLockRelease(handle);
}

void SUPTMiscFileLockDestroy(void* handle) { OSFileLockDestroy(handle); }

}  // extern "C"

// Mutexes: unnamed ones guard a process's own tables; named ones also exclude
// other processes through a record lock on the mutex file.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include "support/mutex_record.h"

static_assert(offsetof(ktr::MutexRecord, slot) == 8);
static_assert(offsetof(ktr::MutexRecord, namedLocal) == 12);
static_assert(offsetof(ktr::MutexRecord, writable) == 16);
static_assert(sizeof(ktr::MutexRecord) == 18);

namespace {

// Named mutex: a local mutex for the threads and the mutex file for the
// processes. Opening never creates the file.
void* make_named_mutex(const astring* name, bool create, u32 permissionWord) {
  auto* mutex = static_cast<ktr::MutexRecord*>(OSSyncInfoAlloc(name, sizeof(ktr::MutexRecord), OS_SYNC_KIND_MUTEX));
  if (mutex == nullptr) return nullptr;
  mutex->slot.fd = -1;
  mutex->writable = FALSE;
  mutex->namedLocal = CreateLocalMutex();
  if (mutex->namedLocal == nullptr ||
      OSMutexFileOpen(mutex, create ? TRUE : FALSE, permissionWord) != KTR_SUCCESS) {
    DestroyLocalMutex(mutex->namedLocal);
    SMFreeMem(mutex);
    return nullptr;
  }
  return mutex;
}

s32 check_mutex_handle(void* handle) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  if (ktr::mutex_record(handle) == nullptr) return KTR_WRONG_KIND;
  return KTR_SUCCESS;
}

}  // namespace

extern "C" {

void* OSMutexCreate(const astring* name, u32 permissionWord) {
  if (name != nullptr) return make_named_mutex(name, true, permissionWord);
  auto* mutex = static_cast<ktr::MutexRecord*>(OSSyncInfoAlloc(nullptr, sizeof(ktr::MutexRecord), OS_SYNC_KIND_MUTEX));
  if (mutex == nullptr) return nullptr;
  mutex->slot.local = CreateLocalMutex();
  mutex->namedLocal = nullptr;
  mutex->writable = FALSE;
  if (mutex->slot.local == nullptr) {
    SMFreeMem(mutex);
    return nullptr;
  }
  return mutex;
}

void* OSMutexOpen(const astring* name) {
  if (name == nullptr) return nullptr;
  return make_named_mutex(name, false, 0);
}

s32 OSMutexLock(void* handle, u32 timeout) {
  if (s32 status = check_mutex_handle(handle); status != KTR_SUCCESS) return status;
  ktr::MutexRecord* mutex = ktr::mutex_record(handle);
  if (!ktr::is_named(mutex)) return WaitForLocalMutex(mutex->slot.local, timeout);
  // The timeout applies to each wait by itself: the threads of this process
  // first, then the other processes.
  if (s32 status = WaitForLocalMutex(mutex->namedLocal, timeout); status != KTR_SUCCESS) return status;
  if (s32 status = OSMutexFileLock(mutex, timeout); status != KTR_SUCCESS) {
    ReleaseLocalMutex(mutex->namedLocal);
    return status;
  }
  return KTR_SUCCESS;
}

s32 OSMutexUnLock(void* handle) {
  if (s32 status = check_mutex_handle(handle); status != KTR_SUCCESS) return status;
  ktr::MutexRecord* mutex = ktr::mutex_record(handle);
  if (!ktr::is_named(mutex)) {
    ReleaseLocalMutex(mutex->slot.local);
    return KTR_SUCCESS;
  }
  OSMutexFileUnLock(mutex);
  ReleaseLocalMutex(mutex->namedLocal);
  return KTR_SUCCESS;
}

void OSMutexDestroy(void* handle) {
  ktr::MutexRecord* mutex = ktr::mutex_record(handle);
  if (mutex == nullptr) return;
  if (ktr::is_named(mutex)) {
    OSMutexFileClose(mutex);
    DestroyLocalMutex(mutex->namedLocal);
  } else {
    DestroyLocalMutex(mutex->slot.local);
  }
  SMFreeMem(mutex);
}

}  // extern "C"

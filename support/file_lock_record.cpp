// Making and destroying the lock record of one lock name.
#include <fcntl.h>
#include <unistd.h>

#include <ktrbas/support/filelock.h>
#include <ktrbas/support/memory.h>

#include "support/file_lock_record.h"
#include "support/heap_block.h"
#include "support/own_file.h"

static_assert(offsetof(ktr::FileLockRecord, pLockName) == 8);
static_assert(offsetof(ktr::FileLockRecord, mutex) == 12);
static_assert(offsetof(ktr::FileLockRecord, mode) == 16);
static_assert(offsetof(ktr::FileLockRecord, fd) == 20);
static_assert(sizeof(ktr::FileLockRecord) == 24);

namespace {

constexpr mode_t kNewLockFileMode = 0600;

}  // namespace

extern "C" {

void* OSFileLockInfoCreate(const astring* name) {
  if (name == nullptr) return nullptr;
  auto* lock = static_cast<ktr::FileLockRecord*>(
      OSSyncInfoAlloc(name, sizeof(ktr::FileLockRecord), OS_SYNC_KIND_FILE_LOCK));
  if (lock == nullptr) return nullptr;
  lock->mode = ktr::kFileLockNotHeld;
  lock->fd = -1;
  lock->mutex = nullptr;
  lock->pLockName = ktr::heap_copy(name);
  if (lock->pLockName != nullptr) lock->mutex = OSMutexCreate(nullptr, OS_SYNC_PERMISSION_OWNER_ONLY);
  if (lock->mutex == nullptr) {
    SMFreeMem(lock->pLockName);
    SMFreeMem(lock);
    return nullptr;
  }

  // Make the lock file now when it is missing; when that is not possible the
  // acquisitions try again and report why.
  int fd = ktr::open_own_file(lock->header.pName, O_RDONLY, true, kNewLockFileMode, nullptr);
  if (fd < 0) return lock;
  ktr::mirror_permissions(lock->pLockName, fd);
  ::close(fd);
  return lock;
}

void OSFileLockInfoDestroy(void* record) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(record);
  if (lock == nullptr) return;
  if (lock->fd != -1) ::close(lock->fd);  // a lock still held at detach
  OSMutexDestroy(lock->mutex);
  SMFreeMem(lock->pLockName);
  SMFreeMem(lock);
}

}  // extern "C"

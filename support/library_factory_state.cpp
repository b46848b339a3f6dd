// The library factory's state and its lock, made at attach and released at detach.
#include <ktrbas/support/library.h>
#include <ktrbas/support/sync.h>

#include <cstddef>

#include "support/scoped_mutex_lock.h"

static_assert(sizeof(DLFactory) == 12);
static_assert(offsetof(DLFactory, pLibraryTable) == 4);
static_assert(offsetof(DLFactory, libraryCount) == 8);

extern "C" {

DLFactory gFactory = {nullptr, nullptr, 0};
s32 gAttachCount = 0;

booln DLFactoryAttach(void) {
  if (gAttachCount != 0) return FALSE;
  void* mutex = OSMutexCreate(nullptr, OS_SYNC_PERMISSION_OWNER_ONLY);
  if (mutex == nullptr) return FALSE;
  gFactory.pMutex = mutex;
  RedBlackTreeAttach(&gFactory.pLibraryTable);
  gFactory.libraryCount = 0;
  gAttachCount = 1;
  return TRUE;
}

void DLFactoryDetach(void) {
  void* mutex = gFactory.pMutex;
  if (mutex == nullptr) return;
  ktr::ScopedMutexLock factory(mutex);
  if (gAttachCount > 0) --gAttachCount;
  if (gAttachCount > 0) return;
  gFactory.pMutex = nullptr;
  factory.unlock();
  OSMutexDestroy(mutex);
}

}  // extern "C"

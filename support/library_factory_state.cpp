// The library factory's state and its lock, made at attach and released at detach.
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/sync.h>

#include <cstddef>

#include "support/scoped_mutex_lock.h"

// The asserted offsets hold only where pointers take 4 bytes, so a 64-bit build, or a changed
// field order or width, stops here.
static_assert(sizeof(DLFactory) == 12);
static_assert(offsetof(DLFactory, pLibraryTable) == 4);
static_assert(offsetof(DLFactory, libraryCount) == 8);
static_assert(sizeof(DLFLibraryEntry) == 24);
static_assert(offsetof(DLFLibraryEntry, pLibraryHandle) == 4);
static_assert(offsetof(DLFLibraryEntry, pUserTable) == 8);
static_assert(offsetof(DLFLibraryEntry, pSymbolTable) == 12);
static_assert(offsetof(DLFLibraryEntry, userCount) == 16);
static_assert(offsetof(DLFLibraryEntry, symbolCount) == 20);
static_assert(sizeof(DLFSymbolEntry) == 8);
static_assert(offsetof(DLFSymbolEntry, pAddress) == 4);

extern "C" {

DLFactory gFactory = {nullptr, nullptr, 0};
s32 gAttachCount = 0;

booln DLFactoryAttach(void) {
  // A repeated attach is refused and not counted, so attaches do not nest and a single detach
  // tears the factory down.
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
  // Libraries their users never let go are unloaded with the factory.
  GDLFactoryDestroy();
  RedBlackTreeDetach(&gFactory.pLibraryTable);
  // The handle is cleared while the lock is still held, so the steps after it work on the local
  // copy. The explicit unlock has to come before OSMutexDestroy, because destroying a pthread
  // mutex that is still locked is undefined.
  gFactory.pMutex = nullptr;
  factory.unlock();
  OSMutexDestroy(mutex);
}

}  // extern "C"

/*
 * Sets up and tears down a tree and its mutex through pointers to variables kept elsewhere, so the
 * code holds no state of its own.
 */
#include "support/locked_table.h"

#include <ktrbas/support/sync.h>

#include "support/scoped_mutex_lock.h"

namespace ktr {

booln attach_locked_table(const LockedTable& table, void (*underLock)()) {
  if (*table.init == TRUE) return *table.initStatus;
  void* lock = OSMutexCreate(nullptr, OS_SYNC_PERMISSION_OWNER_ONLY);
  if (lock == nullptr) {
    *table.initStatus = FALSE;
    return FALSE;
  }
  *table.init = TRUE;
  *table.lock = lock;
  {
    ScopedMutexLock held(lock);
    RedBlackTreeAttach(table.tree);
    if (underLock != nullptr) underLock();
  }
  *table.initStatus = TRUE;
  return TRUE;
}

void detach_locked_table(const LockedTable& table, RedBlackTreeDeleteFunc drop) {
  if (*table.init == TRUE) *table.init = FALSE;
  void* lock = *table.lock;
  {
    // This scope ends before OSMutexDestroy so that the mutex is no longer held when it is
    // destroyed.
    ScopedMutexLock held(lock);
    RedBlackTreeDelete(table.tree, nullptr, drop);
    RedBlackTreeDetach(table.tree);
    *table.lock = nullptr;
  }
  if (lock != nullptr) OSMutexDestroy(lock);
}

}  // namespace ktr

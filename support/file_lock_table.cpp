// The lock table of the process: one lock record per lock name, kept until
// the layer detaches, with the last lookup's record tried first.
#include <cstring>

#include <ktrbas/support/filelock.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/tree.h>

#include "support/file_lock_record.h"

extern "C" {
RedBlackTreeNode* g_pLXFileLockRBTRootNode = nullptr;
void* g_pLXFileLockRBTLock = nullptr;
void* g_pLXFLICached = nullptr;
}

namespace {

// Holds the table mutex for a scope; the table is only ever held for a
// lookup or an insert, never while a lock is awaited.
class TableGuard {
 public:
  TableGuard() : locked_(OSMutexLock(g_pLXFileLockRBTLock, OS_SYNC_WAIT_FOREVER) == KTR_SUCCESS) {}
  ~TableGuard() {
    if (locked_) OSMutexUnLock(g_pLXFileLockRBTLock);
  }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
  bool locked() const { return locked_; }

 private:
  bool locked_;
};

bool cached_is(const char* name) {
  auto* cached = static_cast<ktr::FileLockRecord*>(g_pLXFLICached);
  return cached != nullptr && std::strcmp(cached->pLockName, name) == 0;
}

}  // namespace

extern "C" {

s32 OSFileLockRBTWalk(const void* name, const void* record) {
  const auto* lock = static_cast<const ktr::FileLockRecord*>(record);
  return std::strcmp(static_cast<const char*>(name), lock->pLockName);
}

s32 OSFileLockRBTNotifyDel(void* context, void* record) {
  (void)context;
  OSFileLockInfoDestroy(record);
  return KTR_SUCCESS;
}

s32 OSFileLockSuptAttach(void) {
  // A second attach keeps the table it has rather than losing its records.
  if (g_pLXFileLockRBTLock != nullptr) return KTR_SUCCESS;
  g_pLXFileLockRBTLock = OSMutexCreate(nullptr, OS_SYNC_PERMISSION_OWNER_ONLY);
  if (g_pLXFileLockRBTLock == nullptr) return KTR_FAILED;
  TableGuard guard;
  RedBlackTreeAttach(&g_pLXFileLockRBTRootNode);
  g_pLXFLICached = nullptr;
  return KTR_SUCCESS;
}

void OSFileLockSuptDetach(void) {
  if (g_pLXFileLockRBTLock == nullptr) return;
  {
    TableGuard guard;
    g_pLXFLICached = nullptr;
    RedBlackTreeDelete(&g_pLXFileLockRBTRootNode, nullptr, OSFileLockRBTNotifyDel);
    RedBlackTreeDetach(&g_pLXFileLockRBTRootNode);
  }
  void* mutex = g_pLXFileLockRBTLock;
  g_pLXFileLockRBTLock = nullptr;
  OSMutexDestroy(mutex);
}

void* OSFileLockInfoGet(const astring* name) {
  if (name == nullptr) return nullptr;
  TableGuard guard;
  if (!guard.locked()) return nullptr;  // the table is not attached
  if (cached_is(name)) return g_pLXFLICached;

  void* found = RedBlackTreeDataWalk(g_pLXFileLockRBTRootNode, name, OSFileLockRBTWalk,
                                     RED_BLACK_TREE_WALK_FIND);
  if (found != nullptr) {
    g_pLXFLICached = found;
    return found;
  }
  void* made = OSFileLockInfoCreate(name);
  if (made == nullptr) return nullptr;
  if (RedBlackTreeDataInsert(&g_pLXFileLockRBTRootNode, made, name, OSFileLockRBTWalk) != KTR_SUCCESS) {
    OSFileLockInfoDestroy(made);
    return nullptr;
  }
  g_pLXFLICached = made;
  return made;
}

}  // extern "C"

// Running a function under that function's own critical section: calls of one
// function run one at a time, calls of different functions do not wait for
// each other. An entry lives only while calls of its function run or wait.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/tree.h>

#include <cstdint>

#include "support/locked_table.h"
#include "support/scoped_mutex_lock.h"

extern "C" {

RedBlackTreeNode* pG_OSCritSecRBTree = nullptr;
void* pG_OSCritSectRBTLock = nullptr;
booln bGOSCriticalSectionInit = FALSE;
booln bGOSCriticalSectionInitStatus = FALSE;

}  // extern "C"

namespace {

struct FunctionCriticalSection {
  const void* function;  // the key
  s32 users;             // calls running or waiting
  void* criticalSection;
};

FunctionCriticalSection* find_entry(const void* function) {
  return static_cast<FunctionCriticalSection*>(
      RedBlackTreeDataWalk(pG_OSCritSecRBTree, function, OSCriticalSectionRBTWalk, RED_BLACK_TREE_WALK_FIND));
}

void free_entry(FunctionCriticalSection* entry) {
  OSDeleteCriticalSection(entry->criticalSection);
  SMFreeMem(entry);
}

s32 drop_entry(void*, void* data) {
  free_entry(static_cast<FunctionCriticalSection*>(data));
  return 0;
}

// The entry of function with one more user, made when missing; nullptr
// when it cannot be made. The table lock is held.
FunctionCriticalSection* join_entry(const void* function) {
  FunctionCriticalSection* entry = find_entry(function);
  if (entry == nullptr) {
    entry = static_cast<FunctionCriticalSection*>(SMAllocMem(sizeof(FunctionCriticalSection)));
    if (entry == nullptr) return nullptr;
    entry->function = function;
    entry->users = 0;
    entry->criticalSection = OSInitCriticalSection();
    if (entry->criticalSection == nullptr) {
      SMFreeMem(entry);
      return nullptr;
    }
    if (RedBlackTreeDataInsert(&pG_OSCritSecRBTree, entry, function, OSCriticalSectionRBTWalk) != 0) {
      free_entry(entry);
      return nullptr;
    }
  }
  ++entry->users;
  return entry;
}

// One user less; the last one removes the entry. The table lock is held.
void leave_entry(const void* function) {
  FunctionCriticalSection* entry = find_entry(function);
  if (entry == nullptr || --entry->users > 0) return;
  RedBlackTreeDataDelete(&pG_OSCritSecRBTree, function, OSCriticalSectionRBTWalk);
  free_entry(entry);
}

const ktr::LockedTable kTable = {&pG_OSCritSecRBTree, &pG_OSCritSectRBTLock, &bGOSCriticalSectionInit,
                                 &bGOSCriticalSectionInitStatus};

}  // namespace

extern "C" {

s32 OSCriticalSectionRBTWalk(const void* functionAddress, const void* entry) {
  auto key = reinterpret_cast<uintptr_t>(functionAddress);
  auto stored = reinterpret_cast<uintptr_t>(static_cast<const FunctionCriticalSection*>(entry)->function);
  if (key == stored) return 0;
  return key < stored ? -1 : 1;
}

void OSCriticalSectionExecute(OSCriticalSectionFunction function, void* argument, u32 timeout) {
  if (function == nullptr || timeout != OS_SYNC_WAIT_FOREVER || pG_OSCritSectRBTLock == nullptr) return;
  const void* key = reinterpret_cast<const void*>(function);
  FunctionCriticalSection* entry;
  {
    ktr::ScopedMutexLock table(pG_OSCritSectRBTLock);
    if (!table.locked()) return;
    entry = join_entry(key);
    if (entry == nullptr) return;
  }
  // The table lock is not held while the function runs.
  OSEnterCriticalSection(entry->criticalSection);
  function(argument);
  OSExitCriticalSection(entry->criticalSection);
  ktr::ScopedMutexLock table(pG_OSCritSectRBTLock);
  if (table.locked()) leave_entry(key);
}

booln OSCriticalSectionAttach(void) { return ktr::attach_locked_table(kTable); }

void OSCriticalSectionDetach(void) { ktr::detach_locked_table(kTable, drop_entry); }

}  // extern "C"

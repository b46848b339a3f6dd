// The factory's library table: loading a library into it and unloading one.
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/memory.h>

#include "support/heap_block.h"
#include "support/library_factory_names.h"

namespace {

// Frees what an entry holds and the entry itself; the result of the unload.
s32 free_entry(DLFLibraryEntry* entry) {
  RedBlackTreeDelete(&entry->pUserTable, nullptr, GDLFUserListDelWalk);
  RedBlackTreeDelete(&entry->pSymbolTable, entry->pLibraryHandle, GDLFSymbolDelWalk);
  s32 status = OSLibUnLoad(entry->pLibraryHandle);
  SMFreeMem(entry->pLibraryName);
  SMFreeMem(entry);
  return status;
}

}  // namespace

extern "C" {

s32 GDLFLibraryWalkFind(const void* libraryName, const void* entry) {
  return ktr::compare_names(static_cast<const char*>(libraryName),
                            static_cast<const DLFLibraryEntry*>(entry)->pLibraryName);
}

s32 GDLFLibraryWalkInsert(const void* libraryName, const void* entry) {
  return GDLFLibraryWalkFind(libraryName, entry);
}

s32 GDLFactoryDelWalk(void* context, void* entry) {
  (void)context;
  return free_entry(static_cast<DLFLibraryEntry*>(entry));
}

DLFLibraryEntry* GDLFLibraryGet(const astring* libraryName) {
  if (libraryName == nullptr) return nullptr;
  return static_cast<DLFLibraryEntry*>(
      RedBlackTreeDataWalk(gFactory.pLibraryTable, libraryName, GDLFLibraryWalkFind, RED_BLACK_TREE_WALK_FIND));
}

DLFLibraryEntry* GDLFLibraryLoad(const astring* user, const astring* libraryName) {
  if (user == nullptr || libraryName == nullptr) return nullptr;
  ktr::HeapBlock<DLFLibraryEntry> entry;
  if (!entry.allocate(1)) return nullptr;
  *entry.get() = DLFLibraryEntry{nullptr, nullptr, nullptr, nullptr, 0, 0};
  entry->pLibraryHandle = OSLibLoad(libraryName);
  if (entry->pLibraryHandle == nullptr) return nullptr;
  entry->pLibraryName = ktr::heap_copy(libraryName);
  if (entry->pLibraryName == nullptr ||
      RedBlackTreeDataInsert(&gFactory.pLibraryTable, entry.get(), entry->pLibraryName, GDLFLibraryWalkInsert) !=
          KTR_SUCCESS) {
    free_entry(entry.release());
    return nullptr;
  }
  ++gFactory.libraryCount;
  // A library in the table without its user could be unloaded by another
  // user's last unload while this one still calls into it: take it out again.
  if (GDLFLibraryAddUser(entry.get(), user) != KTR_SUCCESS) {
    RedBlackTreeDataDelete(&gFactory.pLibraryTable, entry->pLibraryName, GDLFLibraryWalkFind);
    GDLFLibraryUnLoad(entry.release());
    return nullptr;
  }
  return entry.release();
}

s32 GDLFLibraryUnLoad(DLFLibraryEntry* entry) {
  if (entry == nullptr) return KTR_BAD_ARGUMENT;
  --gFactory.libraryCount;
  return free_entry(entry);
}

}  // extern "C"

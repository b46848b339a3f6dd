// The factory's calls: link a user to a function of a library, let it go,
// and unload everything at detach. All under the factory's mutex.
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>

#include "support/scoped_mutex_lock.h"

extern "C" {

void* DLFLibLinkToExportFN(const astring* user, const astring* libraryName, const astring* functionName) {
  if (user == nullptr || libraryName == nullptr) return nullptr;
  ktr::ScopedMutexLock factory(gFactory.pMutex);
  if (!factory.locked()) return nullptr;

  DLFLibraryEntry* entry = gFactory.libraryCount > 0 ? GDLFLibraryGet(libraryName) : nullptr;
  // GDLFLibraryLoad registers the user itself, so only an entry found in the table needs
  // GDLFLibraryAddUser.
  if (entry == nullptr) {
    entry = GDLFLibraryLoad(user, libraryName);
    if (entry == nullptr) return nullptr;
  } else if (GDLFLibraryAddUser(entry, user) != KTR_SUCCESS) {
    return nullptr;
  }
  // Without a function name the caller gets the library's handle, with the user already
  // registered.
  if (functionName == nullptr) return entry->pLibraryHandle;

  if (entry->symbolCount > 0) {
    if (void* address = GDLFSymbolGet(entry, functionName)) return address;
  }
  return GDLFSymbolLoad(entry, functionName);
}

s32 DLFLibUnLoad(const astring* user, const astring* libraryName) {
  if (user == nullptr || libraryName == nullptr) return KTR_BAD_ARGUMENT;
  ktr::ScopedMutexLock factory(gFactory.pMutex);
  if (!factory.locked()) return KTR_FAILED;

  DLFLibraryEntry* entry = gFactory.libraryCount > 0 ? GDLFLibraryGet(libraryName) : nullptr;
  if (entry == nullptr) return KTR_SUCCESS;
  // A failed removal is reported as KTR_FAILED, but the user count is still tested afterwards.
  s32 status = GDLFLibraryRemoveUser(entry, user) == KTR_SUCCESS ? KTR_SUCCESS : KTR_FAILED;
  if (entry->userCount < 1) {
    // The entry leaves the table before it is freed, since the search compares names and
    // pLibraryName is freed by GDLFLibraryUnLoad.
    RedBlackTreeDataDelete(&gFactory.pLibraryTable, entry->pLibraryName, GDLFLibraryWalkFind);
    GDLFLibraryUnLoad(entry);
  }
  return status;
}

void GDLFactoryDestroy(void) {
  if (gFactory.libraryCount == 0 && gFactory.pLibraryTable == nullptr) return;
  // GDLFactoryDelWalk frees each entry without going through GDLFLibraryUnLoad, so the count does
  // not fall along the way and is zeroed afterwards.
  RedBlackTreeDelete(&gFactory.pLibraryTable, nullptr, GDLFactoryDelWalk);
  gFactory.libraryCount = 0;
}

}  // extern "C"

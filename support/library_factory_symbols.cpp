// The functions already looked up in one factory library.
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/memory.h>

#include "support/heap_block.h"
#include "support/library_factory_names.h"

extern "C" {

// Insert and find both use this ordering, so a record is looked for along the same path it was
// inserted by. The search key comes first, the stored record second.
s32 GDLFSymbolListWalk(const void* functionName, const void* symbol) {
  return ktr::compare_names(static_cast<const char*>(functionName),
                            static_cast<const DLFSymbolEntry*>(symbol)->pSymbolName);
}

// Runs for a record being dropped, with the library's handle as context, so the library must still
// be loaded. The name is freed before the record because its pointer is read from there.
s32 GDLFSymbolDelWalk(void* libraryHandle, void* symbol) {
  auto* entry = static_cast<DLFSymbolEntry*>(symbol);
  OSLibUnLinkFromExportFN(libraryHandle, entry->pSymbolName);
  SMFreeMem(entry->pSymbolName);
  SMFreeMem(entry);
  return 0;
}

void* GDLFSymbolGet(DLFLibraryEntry* entry, const astring* functionName) {
  if (entry == nullptr || functionName == nullptr) return nullptr;
  void* found = RedBlackTreeDataWalk(entry->pSymbolTable, functionName, GDLFSymbolListWalk,
                                     RED_BLACK_TREE_WALK_FIND);
  return found == nullptr ? nullptr : static_cast<DLFSymbolEntry*>(found)->pAddress;
}

void* GDLFSymbolLoad(DLFLibraryEntry* entry, const astring* functionName) {
  if (entry == nullptr || functionName == nullptr) return nullptr;
  ktr::HeapBlock<char> name(ktr::heap_copy(functionName));
  if (!name) return nullptr;
  // A function whose address is NULL cannot be told from a missing one by
  // the callers of the factory, so it is not recorded either.
  void* address = OSLibLinkToExportFN(entry->pLibraryHandle, name.get());
  if (address == nullptr) return nullptr;
  ktr::HeapBlock<DLFSymbolEntry> symbol;
  if (symbol.allocate(1)) {
    symbol->pSymbolName = name.get();
    symbol->pAddress = address;
    // The record and its key share one name block. Only a successful insert hands both to the
    // tree, hence the two releases and the count after it.
    if (RedBlackTreeDataInsert(&entry->pSymbolTable, symbol.get(), name.get(), GDLFSymbolListWalk) ==
        KTR_SUCCESS) {
      symbol.release();
      name.release();
      ++entry->symbolCount;
      return address;
    }
  }
  // Reached when the record could not be allocated or inserted: the caller gets nullptr although
  // the function exists, and symbolCount is unchanged.
  OSLibUnLinkFromExportFN(entry->pLibraryHandle, name.get());
  return nullptr;
}

}  // extern "C"

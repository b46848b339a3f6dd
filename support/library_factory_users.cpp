// The users of one factory library: heap copies of their names in a tree.
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/memory.h>

#include "support/heap_block.h"
#include "support/library_factory_names.h"

extern "C" {

s32 GDLFUserListWalk(const void* user, const void* userCopy) {
  return ktr::compare_names(static_cast<const char*>(user), static_cast<const char*>(userCopy));
}

s32 GDLFUserListDelWalk(void* context, void* userCopy) {
  (void)context;
  SMFreeMem(userCopy);
  return 0;
}

s32 GDLFLibraryAddUser(DLFLibraryEntry* entry, const astring* user) {
  if (entry == nullptr || user == nullptr) return KTR_BAD_ARGUMENT;
  // Users are a set, not a reference count: adding "a" twice leaves userCount at 1, and one
  // removal takes "a" out.
  if (RedBlackTreeDataWalk(entry->pUserTable, user, GDLFUserListWalk, RED_BLACK_TREE_WALK_FIND) != nullptr) {
    return KTR_SUCCESS;
  }
  ktr::HeapBlock<char> copy(ktr::heap_copy(user));
  if (!copy) return KTR_OUT_OF_MEMORY;
  // The copy serves as both key and data, which is why GDLFUserListWalk can compare the stored
  // data directly as a string. On failure the tree has not taken it over and userCount stays as it
  // was.
  s32 status = RedBlackTreeDataInsert(&entry->pUserTable, copy.get(), copy.get(), GDLFUserListWalk);
  if (status != KTR_SUCCESS) return status;
  copy.release();
  ++entry->userCount;
  return KTR_SUCCESS;
}

s32 GDLFLibraryRemoveUser(DLFLibraryEntry* entry, const astring* user) {
  if (entry == nullptr || user == nullptr) return KTR_BAD_ARGUMENT;
  void* copy = RedBlackTreeDataWalk(entry->pUserTable, user, GDLFUserListWalk, RED_BLACK_TREE_WALK_FIND);
  if (copy == nullptr) return KTR_SUCCESS;
  if (RedBlackTreeDataDelete(&entry->pUserTable, user, GDLFUserListWalk) != KTR_SUCCESS) return KTR_FAILED;
  // The copy can be freed only after the delete, whose walk still compares names against it.
  SMFreeMem(copy);
  --entry->userCount;
  return KTR_SUCCESS;
}

}  // extern "C"

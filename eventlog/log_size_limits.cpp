// Entering and reading a log's maximum size in the process-wide table.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/tree.h>

#include <cstring>

#include "eventlog/log_size_table.h"
#include "support/heap_block.h"
#include "support/scoped_mutex_lock.h"

namespace {

using EntryBlock = ktr::HeapBlock<ktr::LogSizeEntry>;

ktr::LogSizeEntry* find_entry(const char* path) {
  RedBlackTreeNode* node = SMRedBlackTreeNodeFind(pEventFileLogSizeRBTree, path, EvtLogMaxSizeNodeFindRBTWalk);
  return node != nullptr ? static_cast<ktr::LogSizeEntry*>(node->data) : nullptr;
}

// Inserts path with maxSize, or changes the size of an entry already there.
// The caller holds the table's mutex.
s32 enter_size(const char* path, size_t length, u32 maxSize) {
  EntryBlock entry;
  if (!entry.allocate(1)) return KTR_OUT_OF_MEMORY;
  std::memset(entry.get(), 0, sizeof(ktr::LogSizeEntry));
  std::memcpy(entry->path, path, length);
  entry->maxSize = maxSize;
  s32 status = RedBlackTreeDataInsert(&pEventFileLogSizeRBTree, entry.get(), entry->path,
                                      EvtLogMaxSizeNodeInsertRBTWalk);
  if (status == KTR_SUCCESS) {
    entry.release();
    return KTR_SUCCESS;
  }
  if (status == KTR_DUPLICATE) {
    if (ktr::LogSizeEntry* existing = find_entry(path)) {
      existing->maxSize = maxSize;
      return KTR_SUCCESS;
    }
  }
  return KTR_FAILED;
}

}  // namespace

extern "C" {

s32 SetSMLogMaxSize(const astring* path, u32 maxSize, booln lock) {
  if (maxSize < gSMLogMaxSizeMin || maxSize > gSMLogMaxSizeMax) return KTR_BAD_ARGUMENT;
  if (path == nullptr || path[0] == '\0') return KTR_BAD_ARGUMENT;
  const size_t length = strnlen(path, ktr::kLogSizePathMax);
  if (length >= ktr::kLogSizePathMax) return KTR_BAD_ARGUMENT;
  if (lock != TRUE) return enter_size(path, length, maxSize);
  ktr::ScopedMutexLock held(pEventFileLogSizeRBTLock);
  if (!held.locked()) return KTR_FAILED;
  return enter_size(path, length, maxSize);
}

s32 GetSMLogMaxSize(const astring* path, u32* maxSize) {
  if (path == nullptr || path[0] == '\0' || maxSize == nullptr) return KTR_BAD_ARGUMENT;
  ktr::ScopedMutexLock held(pEventFileLogSizeRBTLock);
  if (!held.locked()) return KTR_FAILED;
  if (const ktr::LogSizeEntry* entry = find_entry(path)) {
    *maxSize = entry->maxSize;
    return KTR_SUCCESS;
  }
  // A path seen for the first time keeps the minimum from now on. A path the
  // table cannot hold (too long, or no memory) still gets the minimum.
  *maxSize = gSMLogMaxSizeMin;
  const size_t length = strnlen(path, ktr::kLogSizePathMax);
  if (length < ktr::kLogSizePathMax) enter_size(path, length, gSMLogMaxSizeMin);
  return KTR_SUCCESS;
}

}  // extern "C"

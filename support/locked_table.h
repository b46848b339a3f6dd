// A process-wide table of the layer: a red-black tree guarded by an unnamed
// mutex, with the init flag and the stored result of its attach.
#pragma once

#include <ktrbas/tree.h>

namespace ktr {

struct LockedTable {
  RedBlackTreeNode** tree;
  void** lock;
  booln* init;
  booln* initStatus;
};

// Makes the lock and an empty tree; a repeated attach returns the first
// result. A failed attach is not marked as done, so that a later attach of
// the layer tries again. underLock runs with the new lock held.
booln attach_locked_table(const LockedTable& table, void (*underLock)() = nullptr);

// Frees every entry with drop, then destroys the lock (its handle cleared
// first). The stored result is kept.
void detach_locked_table(const LockedTable& table, RedBlackTreeDeleteFunc drop);

}  // namespace ktr

// Tree nodes: allocation, release and search.
#include <ktrbas/support/memory.h>
#include <ktrbas/tree.h>

#include <cstddef>

#include "common/cpu_features.h"
#include "common/red_black_tree_internal.h"

// Callers walk nodes returned by the search, so the layout is part of the interface.
static_assert(sizeof(RedBlackTreeNode) == 20);
static_assert(offsetof(RedBlackTreeNode, left) == 0);
static_assert(offsetof(RedBlackTreeNode, right) == 4);
static_assert(offsetof(RedBlackTreeNode, parent) == 8);
static_assert(offsetof(RedBlackTreeNode, data) == 12);
static_assert(offsetof(RedBlackTreeNode, color) == 16);

namespace ktr::rbtree {

const bool kCanPrefetch = cpu_has_sse();

}  // namespace ktr::rbtree

extern "C" {

RedBlackTreeNode* SMRedBlackTreeNodeFind(RedBlackTreeNode* node, const void* key,
                                         RedBlackTreeCompareFunc compare) {
  if (key == nullptr || compare == nullptr) return nullptr;
  return ktr::rbtree::find_node(node, key, compare);
}

RedBlackTreeNode* SMRedBlackTreeNodeAlloc(RedBlackTreeNode* parent, void* data) {
  return ktr::rbtree::new_node(parent, data);
}

void SMRedBlackTreeNodeFree(RedBlackTreeNode* node) { SMFreeMem(node); }

}  // extern "C"

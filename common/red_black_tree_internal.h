// Internal pieces of the red-black tree shared by its files.
#pragma once

#include <ktrbas/support/memory.h>
#include <ktrbas/tree.h>

namespace ktr::rbtree {

// A red node under parent with no children, or nullptr when the heap is exhausted.
inline RedBlackTreeNode* new_node(RedBlackTreeNode* parent, void* data) {
  auto* node = static_cast<RedBlackTreeNode*>(SMAllocMem(sizeof(RedBlackTreeNode)));
  if (node == nullptr) return nullptr;
  node->left = nullptr;
  node->right = nullptr;
  node->parent = parent;
  node->data = data;
  node->color = RED_BLACK_TREE_RED;
  return node;
}

inline bool is_red(const RedBlackTreeNode* node) {
  return node != nullptr && node->color == RED_BLACK_TREE_RED;
}

// True when the processor has the SSE prefetch hints; false until the
// library's initialisation has looked.
extern const bool kCanPrefetch;

// Asks for the cache line at p without waiting for it; p may be null or
// dangling, as a prefetch never faults. Written as an instruction because the
// i686 baseline gives the compiler no prefetch of its own.
inline void prefetch(const void* p) { asm volatile("prefetcht0 (%0)" : : "r"(p)); }

// Where a search ended: the node whose record compares equal (null when
// none does), and otherwise the last node passed and the side taken there,
// which is where a new node for the key belongs.
struct SearchEnd {
  RedBlackTreeNode* found = nullptr;
  RedBlackTreeNode* parent = nullptr;
  bool left = false;
};

// Descends from node with fn as the comparison (a comparison or walk
// function): 0 ends the search, negative goes left, positive right.
inline SearchEnd search(RedBlackTreeNode* node, const void* key, RedBlackTreeCompareFunc fn) {
  SearchEnd end;
  while (node != nullptr) {
    // The next node is one of the children: start fetching both while the
    // comparison waits for the record, so a search through a tree too large
    // for the cache pays about one memory round trip per level, not two.
    if (kCanPrefetch) {
      prefetch(node->left);
      prefetch(node->right);
    }
    s32 order = fn(key, node->data);
    if (order == 0) {
      end.found = node;
      break;
    }
    end.parent = node;
    end.left = order < 0;
    node = end.left ? node->left : node->right;
  }
  return end;
}

// The node whose record compares equal with key, or nullptr.
inline RedBlackTreeNode* find_node(RedBlackTreeNode* node, const void* key,
                                   RedBlackTreeCompareFunc fn) {
  return search(node, key, fn).found;
}

// Rebalancing steps on a tree known to be well formed (no argument checks).
void rotate_left(RedBlackTreeNode** root, RedBlackTreeNode* node);
void rotate_right(RedBlackTreeNode** root, RedBlackTreeNode* node);
void insert_fixup(RedBlackTreeNode** root, RedBlackTreeNode* node);
void delete_fixup(RedBlackTreeNode** root, RedBlackTreeNode* x, RedBlackTreeNode* xParent);

}  // namespace ktr::rbtree

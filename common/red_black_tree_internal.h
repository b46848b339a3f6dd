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

// How many levels below the root a search takes without prefetching. The
// nodes of the top levels (a thousand nodes for ten levels) stay in the cache
// between searches, so fetching their children early only costs instructions;
// deeper down, the children may come from memory.
inline constexpr int kCachedLevels = 10;

// One level of a search: true when the record at node compares equal.
// Otherwise parent becomes node and node the child on the side of the
// comparison. Only the last comparison's sign is kept, which is all an
// insert needs to link a new node under parent.
inline bool found_at(RedBlackTreeNode*& node, RedBlackTreeNode*& parent, s32& order, const void* key,
                     RedBlackTreeCompareFunc fn) {
  order = fn(key, node->data);
  if (order == 0) return true;
  parent = node;
  // A branch, not a conditional move: the processor guesses the side and
  // starts on the child's record at once, where a conditional move would have
  // every level wait for the comparison to return before the next load.
  if (order < 0) {
    node = node->left;
    asm volatile("" : "+r"(node));
  } else {
    node = node->right;
    asm volatile("" : "+r"(node));
  }
  return false;
}

// Descends from node with fn as the comparison (a comparison or walk
// function): 0 ends the search, negative goes left, positive right.
inline SearchEnd search(RedBlackTreeNode* node, const void* key, RedBlackTreeCompareFunc fn) {
  RedBlackTreeNode* parent = nullptr;
  s32 order = 0;
  // Read once: a global read after the loop would keep its address live, and
  // reloaded from the stack, across every call of the comparison.
  const bool prefetching = kCanPrefetch;
  for (int level = 0; node != nullptr && level < kCachedLevels; ++level) {
    if (found_at(node, parent, order, key, fn)) return {node, nullptr, false};
  }
  if (node != nullptr && prefetching) {
    do {
      // The next node is one of the children: start fetching both while the
      // comparison waits for the record, so a search through a tree too
      // large for the cache pays about one memory round trip per level, not
      // two.
      prefetch(node->left);
      prefetch(node->right);
      if (found_at(node, parent, order, key, fn)) return {node, nullptr, false};
    } while (node != nullptr);
  }
  while (node != nullptr) {
    if (found_at(node, parent, order, key, fn)) return {node, nullptr, false};
  }
  return {nullptr, parent, order < 0};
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

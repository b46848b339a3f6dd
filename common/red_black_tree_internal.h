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

// Descends from node with fn as the comparison; the node whose record
// compares equal, or nullptr. fn is a comparison or walk function.
inline RedBlackTreeNode* find_node(RedBlackTreeNode* node, const void* key,
                                   RedBlackTreeCompareFunc fn) {
  while (node != nullptr) {
    s32 order = fn(key, node->data);
    if (order == 0) return node;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

// Rebalancing steps on a tree known to be well formed (no argument checks).
void rotate_left(RedBlackTreeNode** root, RedBlackTreeNode* node);
void rotate_right(RedBlackTreeNode** root, RedBlackTreeNode* node);
void insert_fixup(RedBlackTreeNode** root, RedBlackTreeNode* node);
void delete_fixup(RedBlackTreeNode** root, RedBlackTreeNode* x, RedBlackTreeNode* xParent);

}  // namespace ktr::rbtree

// The red-black tree's record operations: insert, delete, replace, delete all.
#include <ktrbas/support/memory.h>
#include <ktrbas/tree.h>

#include "common/red_black_tree_internal.h"

using ktr::rbtree::find_node;

namespace {

RedBlackTreeNode* leftmost(RedBlackTreeNode* node) {
  while (node->left != nullptr) node = node->left;
  return node;
}

}  // namespace

extern "C" {

void RedBlackTreeAttach(RedBlackTreeNode** root) {
  if (root != nullptr) *root = nullptr;
}

void RedBlackTreeDetach(RedBlackTreeNode** root) {
  if (root != nullptr) *root = nullptr;
}

booln RedBlackTreeIsEmpty(RedBlackTreeNode* root) { return root == nullptr ? TRUE : FALSE; }

s32 RedBlackTreeDataInsert(RedBlackTreeNode** root, void* data, const void* key,
                           RedBlackTreeCompareFunc compare) {
  if (root == nullptr || data == nullptr || key == nullptr || compare == nullptr) {
    return KTR_BAD_ARGUMENT;
  }
  ktr::rbtree::SearchEnd end = ktr::rbtree::search(*root, key, compare);
  if (end.found != nullptr) return KTR_DUPLICATE;
  RedBlackTreeNode* node = ktr::rbtree::new_node(end.parent, data);
  if (node == nullptr) return KTR_OUT_OF_MEMORY;
  if (end.parent == nullptr) {
    *root = node;
  } else if (end.left) {
    end.parent->left = node;
  } else {
    end.parent->right = node;
  }
  ktr::rbtree::insert_fixup(root, node);
  return KTR_SUCCESS;
}

s32 RedBlackTreeDataDelete(RedBlackTreeNode** root, const void* key,
                           RedBlackTreeCompareFunc compare) {
  if (root == nullptr || key == nullptr || compare == nullptr) return KTR_BAD_ARGUMENT;
  RedBlackTreeNode* found = find_node(*root, key, compare);
  if (found == nullptr) return KTR_NOT_FOUND;

  // A node with two children keeps its place and takes its successor's
  // record; the successor, which has no left child, is unlinked instead.
  RedBlackTreeNode* unlinked =
      (found->left != nullptr && found->right != nullptr) ? leftmost(found->right) : found;
  RedBlackTreeNode* child = unlinked->left != nullptr ? unlinked->left : unlinked->right;
  RedBlackTreeNode* parent = unlinked->parent;
  if (child != nullptr) child->parent = parent;
  if (parent == nullptr) {
    *root = child;
  } else if (parent->left == unlinked) {
    parent->left = child;
  } else {
    parent->right = child;
  }
  if (unlinked != found) found->data = unlinked->data;
  if (unlinked->color == RED_BLACK_TREE_BLACK) ktr::rbtree::delete_fixup(root, child, parent);
  SMFreeMem(unlinked);
  return KTR_SUCCESS;
}

void* RedBlackTreeDataReplace(RedBlackTreeNode** root, void* newData, const void* key,
                              RedBlackTreeCompareFunc compare) {
  if (root == nullptr || newData == nullptr || key == nullptr || compare == nullptr) {
    return nullptr;
  }
  RedBlackTreeNode* node = find_node(*root, key, compare);
  if (node == nullptr) return nullptr;
  void* old = node->data;
  node->data = newData;
  return old;
}

// Frees the tree from the bottom up without recursion: descend to a leaf,
// preferring the right side, so every node goes after its right subtree and
// then its left one; each freed leaf is cut from its parent first.
void RedBlackTreeDelete(RedBlackTreeNode** root, void* context, RedBlackTreeDeleteFunc callback) {
  if (root == nullptr || *root == nullptr) return;
  RedBlackTreeNode* top = *root;
  RedBlackTreeNode* node = top;
  while (node != nullptr) {
    if (node->right != nullptr) {
      node = node->right;
      continue;
    }
    if (node->left != nullptr) {
      node = node->left;
      continue;
    }
    RedBlackTreeNode* parent = node == top ? nullptr : node->parent;
    if (parent != nullptr) {
      if (parent->right == node) {
        parent->right = nullptr;
      } else {
        parent->left = nullptr;
      }
    }
    if (callback != nullptr) callback(context, node->data);
    SMFreeMem(node);
    node = parent;
  }
  *root = nullptr;
}

}  // extern "C"

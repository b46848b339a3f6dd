// Walks over the tree with a caller's function that selects a record.
//
// Each walk follows one side of a node in a loop and recurses only into the
// other, so the stack grows with the height of the tree, not its size. The
// walks return the selected node rather than its record so that a selected
// record that happens to be null still ends the walk.
#include <ktrbas/tree.h>

#include "common/red_black_tree_internal.h"

namespace {

// In order, ascending, or descending when reversed.
RedBlackTreeNode* walk_in_order(RedBlackTreeNode* node, const void* key,
                                RedBlackTreeCompareFunc visit, bool reversed) {
  while (node != nullptr) {
    RedBlackTreeNode* before = reversed ? node->right : node->left;
    if (RedBlackTreeNode* selected = walk_in_order(before, key, visit, reversed)) return selected;
    if (visit(key, node->data) == 0) return node;
    node = reversed ? node->left : node->right;
  }
  return nullptr;
}

// The node first; the sign of its result picks the side searched first.
RedBlackTreeNode* walk_guided(RedBlackTreeNode* node, const void* key,
                              RedBlackTreeCompareFunc visit) {
  while (node != nullptr) {
    s32 order = visit(key, node->data);
    if (order == 0) return node;
    RedBlackTreeNode* first = order < 0 ? node->left : node->right;
    RedBlackTreeNode* second = order < 0 ? node->right : node->left;
    if (RedBlackTreeNode* selected = walk_guided(first, key, visit)) return selected;
    node = second;
  }
  return nullptr;
}

}  // namespace

extern "C" {

void* RedBlackTreeDataWalk(RedBlackTreeNode* root, const void* key,
                           RedBlackTreeCompareFunc function, u32 order) {
  if (root == nullptr || key == nullptr || function == nullptr) return nullptr;
  RedBlackTreeNode* selected = nullptr;
  switch (order) {
    case RED_BLACK_TREE_WALK_NODE:
      if (function(key, root->data) == 0) selected = root;
      break;
    case RED_BLACK_TREE_WALK_ASCENDING:
      selected = walk_in_order(root, key, function, false);
      break;
    case RED_BLACK_TREE_WALK_DESCENDING:
      selected = walk_in_order(root, key, function, true);
      break;
    case RED_BLACK_TREE_WALK_FIND:
      selected = ktr::rbtree::find_node(root, key, function);
      break;
    case RED_BLACK_TREE_WALK_GUIDED:
      selected = walk_guided(root, key, function);
      break;
    default:
      break;
  }
  return selected != nullptr ? selected->data : nullptr;
}

}  // extern "C"

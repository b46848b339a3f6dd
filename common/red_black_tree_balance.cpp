// Rotations and the rebalancing after insert and delete.
//
// Every case of the rebalancing comes in two mirror images; the code is
// written once for a side and its opposite.
#include <ktrbas/tree.h>

#include "common/red_black_tree_internal.h"

namespace ktr::rbtree {

namespace {

enum class Side { kLeft, kRight };

Side opposite(Side side) { return side == Side::kLeft ? Side::kRight : Side::kLeft; }

RedBlackTreeNode* child(const RedBlackTreeNode* node, Side side) {
  return side == Side::kLeft ? node->left : node->right;
}

void set_child(RedBlackTreeNode* node, Side side, RedBlackTreeNode* value) {
  if (side == Side::kLeft) {
    node->left = value;
  } else {
    node->right = value;
  }
}

// Puts replacement where node hung under its parent (or at the root).
void replace_child(RedBlackTreeNode** root, RedBlackTreeNode* node, RedBlackTreeNode* replacement) {
  RedBlackTreeNode* parent = node->parent;
  if (parent == nullptr) {
    *root = replacement;
  } else if (parent->left == node) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
}

// Moves node down toward side; its child on the other side takes its place.
void rotate(RedBlackTreeNode** root, RedBlackTreeNode* node, Side side) {
  Side other = opposite(side);
  RedBlackTreeNode* pivot = child(node, other);
  RedBlackTreeNode* inner = child(pivot, side);
  set_child(node, other, inner);
  if (inner != nullptr) inner->parent = node;
  pivot->parent = node->parent;
  replace_child(root, node, pivot);
  set_child(pivot, side, node);  // NOLINT(readability-suspicious-call-argument): node hangs under pivot: the rotation
  node->parent = pivot;
}

}  // namespace

void rotate_left(RedBlackTreeNode** root, RedBlackTreeNode* node) { rotate(root, node, Side::kLeft); }

void rotate_right(RedBlackTreeNode** root, RedBlackTreeNode* node) {
  rotate(root, node, Side::kRight);
}

void insert_fixup(RedBlackTreeNode** root, RedBlackTreeNode* node) {
  // A red parent is never the root of a well-formed tree, so the grandparent exists.
  while (is_red(node->parent)) {
    RedBlackTreeNode* parent = node->parent;
    RedBlackTreeNode* grandparent = parent->parent;
    if (grandparent == nullptr) break;
    Side side = parent == grandparent->left ? Side::kLeft : Side::kRight;
    Side other = opposite(side);
    RedBlackTreeNode* uncle = child(grandparent, other);
    if (is_red(uncle)) {
      parent->color = RED_BLACK_TREE_BLACK;
      uncle->color = RED_BLACK_TREE_BLACK;
      grandparent->color = RED_BLACK_TREE_RED;
      node = grandparent;
      continue;
    }
    if (node == child(parent, other)) {  // inner child: make it outer first
      rotate(root, parent, side);
      node = parent;
      parent = node->parent;
    }
    parent->color = RED_BLACK_TREE_BLACK;
    grandparent->color = RED_BLACK_TREE_RED;
    rotate(root, grandparent, other);
  }
  (*root)->color = RED_BLACK_TREE_BLACK;
}

// x carries an extra black; xParent is its parent, given apart because x may
// be null. A sibling is missing only in a malformed tree, which ends the loop.
void delete_fixup(RedBlackTreeNode** root, RedBlackTreeNode* x, RedBlackTreeNode* xParent) {
  while (x != *root && !is_red(x) && xParent != nullptr) {
    Side side = x == xParent->left ? Side::kLeft : Side::kRight;
    Side other = opposite(side);
    RedBlackTreeNode* sibling = child(xParent, other);
    if (is_red(sibling)) {
      sibling->color = RED_BLACK_TREE_BLACK;
      xParent->color = RED_BLACK_TREE_RED;
      rotate(root, xParent, side);
      sibling = child(xParent, other);
    }
    if (sibling == nullptr) break;
    if (!is_red(sibling->left) && !is_red(sibling->right)) {
      sibling->color = RED_BLACK_TREE_RED;
      x = xParent;
      xParent = x->parent;
      continue;
    }
    if (!is_red(child(sibling, other))) {  // red inner child: make it outer first
      child(sibling, side)->color = RED_BLACK_TREE_BLACK;
      sibling->color = RED_BLACK_TREE_RED;
      rotate(root, sibling, other);
      sibling = child(xParent, other);
    }
    sibling->color = xParent->color;
    xParent->color = RED_BLACK_TREE_BLACK;
    child(sibling, other)->color = RED_BLACK_TREE_BLACK;
    rotate(root, xParent, side);
    x = *root;
  }
  if (x != nullptr) x->color = RED_BLACK_TREE_BLACK;
}

}  // namespace ktr::rbtree

// The exported forms check their arguments: a rotation needs the child that
// moves up, and the fixups need a node of the tree to start from.
extern "C" {

void RedBlackTreeRotateLeft(RedBlackTreeNode** root, RedBlackTreeNode* node) {
  if (root == nullptr || node == nullptr || node->right == nullptr) return;
  ktr::rbtree::rotate_left(root, node);
}

void RedBlackTreeRotateRight(RedBlackTreeNode** root, RedBlackTreeNode* node) {
  if (root == nullptr || node == nullptr || node->left == nullptr) return;
  ktr::rbtree::rotate_right(root, node);
}

void RedBlackTreeInsertFixup(RedBlackTreeNode** root, RedBlackTreeNode* node) {
  if (root == nullptr || *root == nullptr || node == nullptr) return;
  ktr::rbtree::insert_fixup(root, node);
}

void RedBlackTreeDeleteFixup(RedBlackTreeNode** root, RedBlackTreeNode* x,
                             RedBlackTreeNode* xParent) {
  if (root == nullptr) return;
  ktr::rbtree::delete_fixup(root, x, xParent);
}

}  // extern "C"

/*
 * Walks a tree in key order and reports its shape together with the first broken rule. The root's
 * colour is checked first; then one recursive pass checks links and colours, collects the records
 * and returns black heights from the leaves up.
 */
#include "red_black_tree_checker.h"

#include <algorithm>
#include <climits>

namespace ktr::test {

namespace {

struct Walker {
  TreeShape& shape;
  RedBlackTreeCompareFunc compare;
  const void* (*keyOf)(const void*);

  void fail(const std::string& what) {
    // Keeps the first fault, since later ones are often just its consequences; the walk itself
    // goes on.
    if (shape.fault.empty()) shape.fault = what;
  }

  // Returns the black height of the subtree; depth counts nodes above.
  int visit(const RedBlackTreeNode* node, const RedBlackTreeNode* parent, int depth) {
    if (node == nullptr) {
      shape.shortestPath = std::min(shape.shortestPath, depth);
      shape.longestPath = std::max(shape.longestPath, depth);
      return 0;
    }
    if (node->parent != parent) fail("wrong parent link");
    if (node->color != RED_BLACK_TREE_RED && node->color != RED_BLACK_TREE_BLACK) fail("bad colour");
    bool red = node->color == RED_BLACK_TREE_RED;
    if (red && ((node->left && node->left->color == RED_BLACK_TREE_RED) ||
                (node->right && node->right->color == RED_BLACK_TREE_RED))) {
      fail("red node with a red child");
    }
    int left = visit(node->left, node, depth + 1);
    // The last record collected is the in-order predecessor, even across subtrees. Equality fails
    // too, so duplicates are caught.
    if (!shape.records.empty() && compare(keyOf(shape.records.back()), node->data) >= 0) {
      fail("records out of order");
    }
    shape.records.push_back(node->data);
    int right = visit(node->right, node, depth + 1);
    if (left != right) fail("unequal black heights");
    return left + (red ? 0 : 1);
  }
};

}  // namespace

TreeShape inspect_tree(const RedBlackTreeNode* root, RedBlackTreeCompareFunc compare,
                       const void* (*keyOf)(const void* record)) {
  TreeShape shape;
  // Starts at the maximum so that the first null link reached sets it; an empty tree ends with 0.
  shape.shortestPath = INT_MAX;
  Walker walker{shape, compare, keyOf};
  if (root != nullptr && root->color != RED_BLACK_TREE_BLACK) walker.fail("red root");
  shape.blackHeight = walker.visit(root, nullptr, 0);
  return shape;
}

}  // namespace ktr::test

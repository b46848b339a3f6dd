// Checks every red-black tree invariant of a whole tree, for tests.
#pragma once

#include <ktrbas/tree.h>

#include <string>
#include <vector>

namespace ktr::test {

struct TreeShape {
  std::string fault;          // the first broken invariant, empty when none
  std::vector<void*> records; // in order
  int blackHeight = 0;        // black nodes on every root-to-null path
  int shortestPath = 0;       // nodes on the shortest root-to-null path
  int longestPath = 0;        // nodes on the longest one
};

// Root black and without parent, parent links, no red node with a red child,
// one black height, colours 0 or 1, and strictly ascending records by compare
// (each record's own key found through keyOf).
TreeShape inspect_tree(const RedBlackTreeNode* root, RedBlackTreeCompareFunc compare,
                       const void* (*keyOf)(const void* record));

}  // namespace ktr::test

// The sets the tree cases compare, shared by the benchmarks and the
// instruction counter: the library's tree, the same nodes searched with the
// comparison inlined, std::map, glibc's tsearch and std::map ordered through
// a function pointer, all over the same keys in one shuffled order.
#pragma once

#include <ktrbas/tree.h>
#include <search.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

// Fails the run loudly: a benchmark whose two sides disagree measures nothing.
[[noreturn]] void setup_failed(const std::string& why);

}  // namespace bench

namespace bench::tree {

inline std::vector<u32> shuffled_keys(size_t n, unsigned seed) {
  std::vector<u32> keys(n);
  std::iota(keys.begin(), keys.end(), 1u);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  return keys;
}

inline s32 compare_u32(const void* key, const void* data) {
  const u32 a = *static_cast<const u32*>(key);
  const u32 b = *static_cast<const u32*>(data);
  return (a > b) - (a < b);  // branch-free, as a careful caller writes it
}

// The library's tree as its users drive it: records are the keys
// themselves, found with a walk of order 3.
class TreeSet {
 public:
  ~TreeSet() { RedBlackTreeDelete(&root_, nullptr, nullptr); }
  void insert(u32& key) {
    if (RedBlackTreeDataInsert(&root_, &key, &key, compare_u32) != 0) bench::setup_failed("tree insert");
  }
  const void* find(const u32& key) const {
    return RedBlackTreeDataWalk(root_, &key, compare_u32, RED_BLACK_TREE_WALK_FIND);
  }
  bool erase(const u32& key) { return RedBlackTreeDataDelete(&root_, &key, compare_u32) == 0; }
  bool empty() const { return root_ == nullptr; }

 protected:
  RedBlackTreeNode* root_ = nullptr;
};

// The same nodes searched with the comparison inlined: how much of a find is
// the call through the comparison pointer and how much the node layout.
class TreeInlinedSet : public TreeSet {
 public:
  const void* find(const u32& key) const {
    for (const RedBlackTreeNode* n = root_; n != nullptr;) {
      const u32 here = *static_cast<const u32*>(n->data);
      if (key == here) return n->data;
      n = key < here ? n->left : n->right;
    }
    return nullptr;
  }
};

class MapSet {
 public:
  void insert(u32& key) {
    if (!map_.emplace(key, &key).second) bench::setup_failed("map insert");
  }
  const void* find(const u32& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second;
  }
  bool erase(const u32& key) { return map_.erase(key) == 1; }
  bool empty() const { return map_.empty(); }

 private:
  std::map<u32, u32*> map_;
};

// glibc's red-black tree: the comparison is called through a pointer at
// every level, as the library's interface requires.
class TsearchSet {
 public:
  TsearchSet(const TsearchSet&) = delete;
  TsearchSet& operator=(const TsearchSet&) = delete;
  TsearchSet() = default;
  ~TsearchSet() { tdestroy(root_, [](void*) {}); }
  void insert(u32& key) {
    void* node = tsearch(&key, &root_, compare_u32);
    if (node == nullptr || *static_cast<u32**>(node) != &key) bench::setup_failed("tsearch insert");
  }
  const void* find(const u32& key) const {
    void* node = tfind(&key, &root_, compare_u32);
    return node == nullptr ? nullptr : *static_cast<u32**>(node);
  }
  bool erase(const u32& key) { return tdelete(&key, &root_, compare_u32) != nullptr; }
  bool empty() const { return root_ == nullptr; }

 private:
  void* root_ = nullptr;
};

// The comparison std::map calls through a pointer, taken from here at run
// time so that the compiler cannot inline it.
inline s32 (*volatile g_map_compare)(const void*, const void*) = compare_u32;

// std::map keyed by the caller's records, ordered by the caller's function
// through a pointer: what the library's interface asks of a tree.
class PointerMapSet {
 public:
  void insert(u32& key) {
    if (!map_.emplace(&key, &key).second) bench::setup_failed("map insert");
  }
  const void* find(const u32& key) const {
    auto it = map_.find(&key);
    return it == map_.end() ? nullptr : it->second;
  }
  bool erase(const u32& key) { return map_.erase(&key) == 1; }
  bool empty() const { return map_.empty(); }

 private:
  struct ByFunction {
    s32 (*compare)(const void*, const void*) = g_map_compare;
    bool operator()(const u32* a, const u32* b) const { return compare(a, b) < 0; }
  };
  std::map<const u32*, u32*, ByFunction> map_;
};

template <typename Set>
void fill(Set& set, std::vector<u32>& keys) {
  for (u32& k : keys) set.insert(k);
}

template <typename Set>
void check_holds_all(const Set& set, const std::vector<u32>& keys) {
  for (const u32& k : keys)
    if (set.find(k) != &k) bench::setup_failed("a key is not found");
}

}  // namespace bench::tree

// The red-black tree beside std::map: insert, find and delete of n keys in
// one shuffled order, the same for both.
#include <ktrbas/tree.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench_env.h"

namespace {

std::vector<u32> shuffled_keys(size_t n, unsigned seed) {
  std::vector<u32> keys(n);
  std::iota(keys.begin(), keys.end(), 1u);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  return keys;
}

s32 compare_u32(const void* key, const void* data) {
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

template <typename Set>
void fill(Set& set, std::vector<u32>& keys) {
  for (u32& k : keys) set.insert(k);
}

template <typename Set>
void check_holds_all(const Set& set, const std::vector<u32>& keys) {
  for (const u32& k : keys)
    if (set.find(k) != &k) bench::setup_failed("a key is not found");
}

template <typename Set>
void set_insert(benchmark::State& state, size_t n) {
  auto keys = shuffled_keys(n, 7);
  for (auto _ : state) {
    auto set = std::make_unique<Set>();
    fill(*set, keys);
    state.PauseTiming();
    check_holds_all(*set, keys);
    set.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

template <typename Set>
void set_find(benchmark::State& state, size_t n) {
  auto keys = shuffled_keys(n, 7);
  // Probes are the same values in another order, at other addresses.
  const auto probes = shuffled_keys(n, 11);
  Set set;
  fill(set, keys);
  check_holds_all(set, keys);
  for (auto _ : state)
    for (const u32& p : probes) benchmark::DoNotOptimize(set.find(p));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

template <typename Set>
void set_delete(benchmark::State& state, size_t n) {
  auto keys = shuffled_keys(n, 7);
  const auto victims = shuffled_keys(n, 13);
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<Set>();
    fill(*set, keys);
    state.ResumeTiming();
    for (const u32& v : victims)
      if (!set->erase(v)) bench::setup_failed("a key cannot be deleted");
    if (!set->empty()) bench::setup_failed("not empty after deleting every key");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

const bool registered = [] {
  for (size_t n : {size_t{1000}, size_t{1000000}}) {
    const std::string what = n == 1000 ? "1e3" : "1e6";
    bench::add(bench::name("tree_insert", "ktrbas", what), &set_insert<TreeSet>, n);
    bench::add(bench::name("tree_insert", "stdmap", what), &set_insert<MapSet>, n);
    bench::add(bench::name("tree_find", "ktrbas", what), &set_find<TreeSet>, n);
    bench::add(bench::name("tree_find", "stdmap", what), &set_find<MapSet>, n);
    bench::add(bench::name("tree_find_callback", "ktrbas", what), &set_find<TreeSet>, n);
    bench::add(bench::name("tree_find_callback", "inlined", what), &set_find<TreeInlinedSet>, n);
    bench::add(bench::name("tree_delete", "ktrbas", what), &set_delete<TreeSet>, n);
    bench::add(bench::name("tree_delete", "stdmap", what), &set_delete<MapSet>, n);
  }
  return true;
}();

}  // namespace

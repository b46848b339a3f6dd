// The red-black tree beside std::map, glibc's tsearch and std::map ordered
// through a function pointer: insert, find and delete of n keys in one
// shuffled order, the same for all.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_env.h"
#include "tree_sets.h"

namespace {

using namespace bench::tree;

// The heap hands freed chunks of one size out again last freed first, so the
// addresses a timed loop gets for its nodes follow the order in which the
// previous iteration freed them, which is the set's own: the tree's
// delete-all and its unlinking of successors differ from std::map's. Left
// so, the tree's 1000 inserts took 46 to 55 us in some repetitions and 94 to
// 96 us in others of one run (std::map's 39 to 66 us), and the median fell on
// either. Before each timed loop the chunks of the nodes' size are taken out
// and freed again highest address first, so that both sides get them back in
// ascending order.
void order_free_node_chunks(size_t n) {
  // std::map's nodes (24 bytes) and the tree's (20) are chunks of one size,
  // tsearch's (12) of the next smaller one.
  for (size_t nodeBytes : {size_t{20}, size_t{12}}) {
    std::vector<void*> chunks(n + 64);
    for (void*& c : chunks) c = std::malloc(nodeBytes);
    std::sort(chunks.begin(), chunks.end(), std::greater<>());
    for (void* c : chunks) std::free(c);
  }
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
    order_free_node_chunks(n);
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
    order_free_node_chunks(n);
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
    bench::add(bench::name("tree_insert", "tsearch", what), &set_insert<TsearchSet>, n);
    bench::add(bench::name("tree_insert", "stdmap_fnptr", what), &set_insert<PointerMapSet>, n);
    bench::add(bench::name("tree_find", "ktrbas", what), &set_find<TreeSet>, n);
    bench::add(bench::name("tree_find", "stdmap", what), &set_find<MapSet>, n);
    bench::add(bench::name("tree_find", "tsearch", what), &set_find<TsearchSet>, n);
    bench::add(bench::name("tree_find", "stdmap_fnptr", what), &set_find<PointerMapSet>, n);
    bench::add(bench::name("tree_find_callback", "ktrbas", what), &set_find<TreeSet>, n);
    bench::add(bench::name("tree_find_callback", "inlined", what), &set_find<TreeInlinedSet>, n);
    bench::add(bench::name("tree_delete", "ktrbas", what), &set_delete<TreeSet>, n);
    bench::add(bench::name("tree_delete", "stdmap", what), &set_delete<MapSet>, n);
    bench::add(bench::name("tree_delete", "tsearch", what), &set_delete<TsearchSet>, n);
    bench::add(bench::name("tree_delete", "stdmap_fnptr", what), &set_delete<PointerMapSet>, n);
  }
  return true;
}();

}  // namespace

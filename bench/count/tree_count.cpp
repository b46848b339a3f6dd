// One tree case run once, with callgrind collecting only its measured loop:
//   valgrind --tool=callgrind --collect-atstart=no --branch-sim=yes \
//       ktrbas_tree_count find ktrbas 1000
// Instruction and branch-miss counts repeat exactly from run to run, where
// the benchmark's times move with the load of the machine; bench/tree_count.py
// runs every case and divides by the operations.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tree_sets.h"

namespace bench {

void setup_failed(const std::string& why) {
  std::fprintf(stderr, "setup failed: %s\n", why.c_str());
  std::exit(2);
}

}  // namespace bench

namespace {

using namespace bench::tree;

template <typename Set>
void run(const std::string& op, size_t n) {
  auto keys = shuffled_keys(n, 7);
  auto set = std::make_unique<Set>();
  if (op == "insert") {
    CALLGRIND_TOGGLE_COLLECT;
    fill(*set, keys);
    CALLGRIND_TOGGLE_COLLECT;
    check_holds_all(*set, keys);
    return;
  }
  fill(*set, keys);
  check_holds_all(*set, keys);
  if (op == "find") {
    const auto probes = shuffled_keys(n, 11);
    const void* last = nullptr;
    CALLGRIND_TOGGLE_COLLECT;
    for (const u32& p : probes) last = set->find(p);
    CALLGRIND_TOGGLE_COLLECT;
    if (last == nullptr) bench::setup_failed("a probe is not found");
  } else if (op == "delete") {
    const auto victims = shuffled_keys(n, 13);
    bool all = true;
    CALLGRIND_TOGGLE_COLLECT;
    for (const u32& v : victims) all = set->erase(v) && all;
    CALLGRIND_TOGGLE_COLLECT;
    if (!all || !set->empty()) bench::setup_failed("a key cannot be deleted");
  } else {
    bench::setup_failed("unknown operation " + op);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s insert|find|delete ktrbas|inlined|stdmap|tsearch|stdmap_fnptr N\n", argv[0]);
    return 2;
  }
  const std::string op = argv[1], impl = argv[2];
  const size_t n = std::strtoul(argv[3], nullptr, 10);
  if (impl == "ktrbas") {
    run<TreeSet>(op, n);
  } else if (impl == "inlined") {
    run<TreeInlinedSet>(op, n);
  } else if (impl == "stdmap") {
    run<MapSet>(op, n);
  } else if (impl == "tsearch") {
    run<TsearchSet>(op, n);
  } else if (impl == "stdmap_fnptr") {
    run<PointerMapSet>(op, n);
  } else {
    bench::setup_failed("unknown implementation " + impl);
  }
  return 0;
}

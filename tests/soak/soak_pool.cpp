#include "soak/soak_pool.h"

namespace soak {

namespace {

constexpr int kCells = kMaxSlots * kMaxThreads;
constexpr int kCountTries = 16;

const ThreadCell& cell_at(const Board& board, int index) {
  return board.slots[index / kMaxThreads].threads[index % kMaxThreads];
}

}  // namespace

void set_pool_state(ThreadCell& cell, PoolState state) {
  // Only the cell's own thread writes its mark while it lives, and only the
  // supervisor once its process has gone.
  const uint32_t changes = (cell.pool.load() >> 2) + 1u;
  cell.pool.store((changes << 2) | state);
}

int count_pool_holders(const Board& board, PoolCountHook hook, void* argument) {
  uint32_t first[kCells];
  for (int attempt = 0; attempt < kCountTries; ++attempt) {
    for (int i = 0; i < kCells; ++i) {
      first[i] = cell_at(board, i).pool.load();
      if (hook != nullptr) hook(0, i, argument);
    }
    // Every mark the second pass finds unchanged held its value all through
    // the moment between the passes: the first pass is a true picture of it.
    bool still = true;
    for (int i = 0; i < kCells && still; ++i) {
      still = cell_at(board, i).pool.load() == first[i];
      if (hook != nullptr) hook(1, i, argument);
    }
    if (!still) continue;
    int holders = 0;
    for (uint32_t mark : first) holders += pool_state_of(mark) == kPoolHolding ? 1 : 0;
    return holders;
  }
  return -1;
}

}  // namespace soak

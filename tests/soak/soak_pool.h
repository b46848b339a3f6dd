// The marks by which the worker threads tell that they hold a unit of the
// pool semaphore, and the count of holders that judges it. A thread's mark
// is one word: its PoolState in the low bits and, above them, the number of
// times the mark has changed, so that a reader can tell a mark that changed
// and changed back from one that stayed.
#pragma once

#include <cstdint>

#include "soak/soak_board.h"

namespace soak {

inline PoolState pool_state_of(uint32_t mark) { return static_cast<PoolState>(mark & 3u); }

// Sets the mark of cell to state, counting the change.
void set_pool_state(ThreadCell& cell, PoolState state);

// Called after each read of a mark (pass 0 or 1 of a try, index-th cell),
// so that a test can move marks in the middle of a count.
using PoolCountHook = void (*)(int pass, int index, void* argument);

// The number of threads marked as holding a unit at one moment: the marks
// are read twice over, and a count is made only of a pass that the second
// found unchanged in every cell. Marks that kept moving through every try
// give -1: there is nothing to judge then.
int count_pool_holders(const Board& board, PoolCountHook hook = nullptr, void* argument = nullptr);

}  // namespace soak

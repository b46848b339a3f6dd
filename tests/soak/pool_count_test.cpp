// The count of pool holders that the workers judge the semaphore by: it must
// see more holders than units when there are, and never see more when units
// only move between threads while it counts.
#include <gtest/gtest.h>

#include <memory>

#include "soak/soak_pool.h"

namespace {

using soak::Board;
using soak::count_pool_holders;
using soak::kPoolHolding;
using soak::kPoolIdle;
using soak::kPoolInCall;
using soak::set_pool_state;
using soak::ThreadCell;

ThreadCell& cell(Board& board, int slot, int thread) { return board.slots[slot].threads[thread]; }

// Three units held by the first threads of the first slot; the fourth
// thread is idle.
std::unique_ptr<Board> three_held() {
  auto board = std::make_unique<Board>();
  for (int t = 0; t < 3; ++t) set_pool_state(cell(*board, 0, t), kPoolHolding);
  return board;
}

// One release and one take in the middle of a count: the holder of the
// first cell gives its unit back (marking itself in the call first, as the
// workers do), and a thread of the last slot takes it.
struct Handover {
  Board* board;
  int after = 0;  // the cell read just before the handover
  bool done = false;
};

void hand_over(int pass, int index, void* argument) {
  auto* h = static_cast<Handover*>(argument);
  if (h->done || pass != 0 || index != h->after) return;
  h->done = true;
  set_pool_state(cell(*h->board, 0, 0), kPoolInCall);
  set_pool_state(cell(*h->board, 0, 0), kPoolIdle);
  set_pool_state(cell(*h->board, soak::kMaxSlots - 1, 0), kPoolInCall);
  set_pool_state(cell(*h->board, soak::kMaxSlots - 1, 0), kPoolHolding);
}

TEST(PoolCount, AUnitHandedOnWhileCountedIsCountedOnce) {
  auto board = three_held();
  Handover handover{board.get()};
  EXPECT_EQ(count_pool_holders(*board, hand_over, &handover), 3);
  EXPECT_TRUE(handover.done);
}

// One unit going back and forth between the first cell and the last while
// both passes read them: each pass finds both marked as holders, though they
// never held at once. Only the changes counted in the marks tell.
constexpr int kLastCell = soak::kMaxSlots * soak::kMaxThreads - 1;

struct BackAndForth {
  Board* board;
  int step = 0;
};

void back_and_forth(int pass, int index, void* argument) {
  auto* b = static_cast<BackAndForth*>(argument);
  ThreadCell& first = cell(*b->board, 0, 0);
  ThreadCell& last = cell(*b->board, soak::kMaxSlots - 1, soak::kMaxThreads - 1);
  const bool toLast = (b->step == 0 && pass == 0 && index == 0) || (b->step == 2 && pass == 1 && index == 0);
  const bool toFirst = b->step == 1 && pass == 0 && index == kLastCell;
  if (toLast) {
    set_pool_state(first, kPoolIdle);
    set_pool_state(last, kPoolHolding);
  } else if (toFirst) {
    set_pool_state(last, kPoolIdle);
    set_pool_state(first, kPoolHolding);
  } else {
    return;
  }
  ++b->step;
}

TEST(PoolCount, AUnitGoingBackAndForthIsNotSeenTwice) {
  auto board = three_held();
  BackAndForth b{board.get()};
  EXPECT_EQ(count_pool_holders(*board, back_and_forth, &b), 3);
  EXPECT_EQ(b.step, 3);
}

TEST(PoolCount, MoreHoldersThanUnitsAreSeen) {
  auto board = three_held();
  set_pool_state(cell(*board, 5, 7), kPoolHolding);
  EXPECT_EQ(count_pool_holders(*board), 4);
}

// Marks that move at every read leave nothing to judge: no count at all
// rather than a wrong one.
void always_moving(int pass, int index, void* argument) {
  if (pass != 0 || index != kLastCell) return;
  auto* board = static_cast<Board*>(argument);
  ThreadCell& c = cell(*board, 2, 2);
  set_pool_state(c, soak::pool_state_of(c.pool.load()) == kPoolHolding ? kPoolIdle : kPoolHolding);
}

TEST(PoolCount, MarksThatNeverStandStillGiveNoCount) {
  auto board = three_held();
  EXPECT_EQ(count_pool_holders(*board, always_moving, board.get()), -1);
}

TEST(PoolCount, AMarkKeepsItsStateAndCountsItsChanges) {
  Board board{};
  ThreadCell& c = cell(board, 3, 1);
  set_pool_state(c, kPoolInCall);
  set_pool_state(c, kPoolHolding);
  EXPECT_EQ(soak::pool_state_of(c.pool.load()), kPoolHolding);
  EXPECT_EQ(c.pool.load() >> 2, 2u);
}

}  // namespace

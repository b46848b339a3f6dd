/*
 * Exercises the bookkeeping of one process's record locks as ranges with a type. Setting a range
 * overrides what was held there, which can split, trim, merge or remove older ranges, and
 * unlocking is simply setting F_UNLCK. The result is compared as a whole list, so order and
 * merging matter as much as coverage.
 */
#include "sim/record_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

using ktr::sim::kLockToEnd;
using ktr::sim::LockRange;
using ktr::sim::RecordLocks;

// The end is exclusive: {3, 5} covers bytes 3 and 4, so unlocking it out of {0, 10} leaves {0, 3}
// and {5, 10}.
struct LockStep {
  off_t start, end;
  short type;
};

struct LockCase {
  const char* name;
  std::vector<LockStep> steps;
  std::vector<LockRange> held;
};

TEST(RecordLocks, ANewLockReplacesTheProcessesOwnOnItsRange) {
  const LockCase cases[] = {
      {"one lock", {{0, 10, F_WRLCK}}, {{0, 10, F_WRLCK}}},
      {"unlock splits", {{0, 10, F_WRLCK}, {3, 5, F_UNLCK}}, {{0, 3, F_WRLCK}, {5, 10, F_WRLCK}}},
      {"downgrade in the middle",
       {{0, kLockToEnd, F_WRLCK}, {4, 8, F_RDLCK}},
       {{0, 4, F_WRLCK}, {4, 8, F_RDLCK}, {8, kLockToEnd, F_WRLCK}}},
      {"neighbours of a type merge", {{0, 4, F_RDLCK}, {4, 8, F_RDLCK}}, {{0, 8, F_RDLCK}}},
      {"unlock everything", {{2, 4, F_RDLCK}, {6, 9, F_WRLCK}, {0, kLockToEnd, F_UNLCK}}, {}},
      {"empty range does nothing", {{5, 5, F_WRLCK}}, {}},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty for each case; the steps then build on one another in the order given.
    RecordLocks locks;
    for (const LockStep& step : c.steps) locks.set(step.start, step.end, step.type);
    EXPECT_EQ(locks.held(), c.held);
  }
}

TEST(RecordLocks, TypeAtAByteAndReleaseAll) {
  RecordLocks locks;
  locks.set(10, 20, F_WRLCK);
  // The four probes sit on both sides of both ends of 10 to 20: byte 10 is in, byte 20 is out.
  EXPECT_EQ(locks.type_at(9), F_UNLCK);
  EXPECT_EQ(locks.type_at(10), F_WRLCK);
  EXPECT_EQ(locks.type_at(19), F_WRLCK);
  EXPECT_EQ(locks.type_at(20), F_UNLCK);
  locks.release_all();
  EXPECT_TRUE(locks.held().empty());
}

}  // namespace

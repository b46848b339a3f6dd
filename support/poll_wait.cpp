/*
 * Charges sleeps against one wait's timeout and tallies them per thread.
 */
#include "support/poll_wait.h"

#include <unistd.h>

namespace {

thread_local u64 sleepsOfThisThread = 0;

}  // namespace

namespace ktr {

bool PollingWait::sleep_once() {
  // Timeout 10 allows three sleeps, at counts 0, 4 and 8; 12 ends it.
  if (counted_ >= timeout_) return false;
  counted_ += kCountedMilliseconds;
  ++sleepsOfThisThread;
  ::usleep(kSleepMicroseconds);
  return true;
}

}  // namespace ktr

namespace ktr::test {

u64 polling_sleeps_of_this_thread() { return sleepsOfThisThread; }

}  // namespace ktr::test

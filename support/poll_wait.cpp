/*
 * Spends a timeout in 4-millisecond steps, rounding up: 5 allows two sleeps.
 */
#include "support/poll_wait.h"

#include <unistd.h>

namespace ktr {

bool PollingWait::sleep_once() {
  if (counted_ >= timeout_) return false;
  counted_ += kCountedMilliseconds;
  ::usleep(kSleepMicroseconds);
  return true;
}

}  // namespace ktr

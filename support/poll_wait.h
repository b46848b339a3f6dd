// The polling wait of the layer's timed locks: one try, then a 1-millisecond
// sleep that is counted as 4 milliseconds of the timeout, so a timeout of 100
// gives up after 25 sleeps and a timeout of 0 tries exactly once. Callers keep
// this counting; services tune their timeouts to it.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

class PollingWait {
 public:
  static constexpr u32 kSleepMicroseconds = 1000;
  static constexpr u32 kCountedMilliseconds = 4;

  explicit PollingWait(u32 timeout) : timeout_(timeout) {}

  // Sleeps once and returns true while the counted time is below the
  // timeout; false when the time is used up. The count is 64 bits wide so a
  // timeout near the top of the u32 range cannot wrap into a wait without end.
  bool sleep_once();

 private:
  u64 counted_ = 0;
  u32 timeout_;
};

}  // namespace ktr

namespace ktr::test {

// The polling sleeps this thread has slept so far. Not part of the shipped
// interface (hidden in the shared library, reached through the static
// archive the tests link): it lets a test see how often a timed lock slept,
// which its elapsed time on a loaded machine does not tell.
u64 polling_sleeps_of_this_thread();

}  // namespace ktr::test

// Small checks shared by the tests of locks and mutexes: elapsed time, the
// polling sleeps of timed locks, file modes, and counting under a lock from
// several threads.
#pragma once

#include <ktrbas/types.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace ktr::testkit {

using SyncClock = std::chrono::steady_clock;

// Milliseconds since start.
double elapsed_ms(SyncClock::time_point start);

// How many times slower than at its own speed the code runs here:
// KTRBAS_TEST_TIME_SCALE, set for runs under a tool that slows it down
// (valgrind); 1 when unset.
double time_scale();

// An upper bound of a timing check, ms at the code's own speed, stretched by
// time_scale(). Lower bounds are sleeps and need no scale.
double upper_bound_ms(double ms);

// The polling sleeps of the layer's timed locks on this thread since it was
// made: how long a timed wait waited, counted the way the lock counts it, so
// that a check of "tries once" or "gives up after n sleeps" does not hang on
// the machine's speed or load.
class PollingSleeps {
 public:
  PollingSleeps();
  u64 slept() const;

 private:
  u64 start_;
};

// The permission and special bits of path itself (a link is not followed);
// 07777 when it does not exist.
mode_t file_mode(const std::string& path);

// threads threads each add 1 to a plain counter rounds times, between
// lock(thread) and unlock(); a yield between reading and writing the counter
// lets a missing exclusion show. The final count, or -1 when a lock failed.
long count_under_lock(int threads, int rounds, const std::function<bool(int)>& lock,
                      const std::function<void()>& unlock);

}  // namespace ktr::testkit

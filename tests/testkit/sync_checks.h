// Small checks shared by the tests of locks and mutexes: elapsed time, file
// modes, and counting under a lock from several threads.
#pragma once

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

// The permission and special bits of path itself (a link is not followed);
// 07777 when it does not exist.
mode_t file_mode(const std::string& path);

// threads threads each add 1 to a plain counter rounds times, between
// lock(thread) and unlock(); a yield between reading and writing the counter
// lets a missing exclusion show. The final count, or -1 when a lock failed.
long count_under_lock(int threads, int rounds, const std::function<bool(int)>& lock,
                      const std::function<void()>& unlock);

}  // namespace ktr::testkit

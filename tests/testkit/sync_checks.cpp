/*
 * Measures what tests of locks assert on: time, polling sleeps, file modes and lost updates. Time
 * limits stretch by a factor taken from the environment once per process, and sleep counts are
 * differences of a per-thread counter.
 */
#include "testkit/sync_checks.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/poll_wait.h"

namespace ktr::testkit {

double elapsed_ms(SyncClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SyncClock::now() - start).count();
}

double time_scale() {
  static const double scale = [] {
    const char* text = std::getenv("KTRBAS_TEST_TIME_SCALE");
    double value = text != nullptr ? std::strtod(text, nullptr) : 1.0;
    // Text that is not a number parses as 0 and so gives 1, as 0.5 does: the factor does not
    // tighten a limit.
    return value >= 1.0 ? value : 1.0;
  }();
  return scale;
}

double upper_bound_ms(double ms) { return ms * time_scale(); }

PollingSleeps::PollingSleeps() : start_(ktr::test::polling_sleeps_of_this_thread()) {}

// The counter read is the calling thread's, so call this on the thread that made the object.
u64 PollingSleeps::slept() const { return ktr::test::polling_sleeps_of_this_thread() - start_; }

mode_t file_mode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

long count_under_lock(int threads, int rounds, const std::function<bool(int)>& lock,
                      const std::function<void()>& unlock) {
  long counter = 0;  // deliberately plain: only the lock protects it
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < rounds && !failed; ++i) {
        if (!lock(t)) {
          failed = true;
          return;
        }
        // Without exclusion two threads can both read 5 and both store 6, which leaves the total
        // short of threads * rounds.
        long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        unlock();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return failed ? -1 : counter;
}

}  // namespace ktr::testkit

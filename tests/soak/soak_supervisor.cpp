/*
 * Keeps a set of forked workers running, kills the victims among them at random times, and ends
 * the run by a stop flag or, after a stall, by SIGKILL. The supervisor and the workers share the
 * board: workers show there what they are doing, and the supervisor reads it to find stalls and to
 * repair what a dead process left. run() polls about every 10 ms, first for workers that ended by
 * themselves, then for kills that are due, then for stalls. A slot outlives its processes, and its
 * generation tells them apart.
 */
#include "soak/soak_supervisor.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ktrbas/support/semaphore.h>

#include <cerrno>
#include <cstdio>

#include "soak/soak_pool.h"
#include "soak/soak_worker.h"
#include "testkit/temp_dir.h"

namespace soak {

namespace {

// The worker's exit status, 128 + signal for a signal.
int wait_for(pid_t pid, int flags, bool* ended) {
  int status = 0;
  pid_t got;
  do {
    // A signal that interrupts the wait is no result, so the call is repeated.
    got = ::waitpid(pid, &status, flags);
  } while (got < 0 && errno == EINTR);
  *ended = got == pid;
  // With WNOHANG this also covers a child that is still running, so callers must look at ended
  // before the status.
  if (!*ended) return -1;
  // SIGKILL, signal 9, gives 137, the value kill_and_restart() expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string first_line(const std::string& path) {
  std::string text = ktr::testkit::read_file(path);
  size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

// options and layout are kept by reference and must outlive the supervisor; the two handles are
// only borrowed and stay the caller's to destroy.
Supervisor::Supervisor(const Options& options, const Layout& layout, Board* board, void* pool, void* manual)
    : options_(options), layout_(layout), board_(board), pool_(pool), manual_(manual), random_(options.seed) {
  slots_.resize(static_cast<size_t>(options.procs));
  // The last slots are the victims: with 6 workers and 3 victims, slots 3, 4 and 5.
  for (int s = 0; s < options.procs; ++s) slots_[s].victim = s >= options.procs - options.victims;
}

// Must be called only while the slot has no live process, since it resets marks that a running
// worker would be writing.
void Supervisor::start(int slot) {
  Slot& s = slots_[slot];
  ++s.generation;
  board_->slots[slot].generation.store(s.generation);
  for (ThreadCell& t : board_->slots[slot].threads) {
    t.current.store(0);
    set_pool_state(t, kPoolIdle);
  }
  WorkerSettings settings;
  settings.board = board_;
  settings.layout = &layout_;
  settings.slot = slot;
  settings.generation = s.generation;
  // The generation makes a restarted worker differ from the one before it, while the same command
  // line gives the same seeds again. Seed 1, slot 2, generation 3 give 7919 + 209458 + 3 = 217380;
  // an overflow merely wraps.
  settings.seed = options_.seed * 7919u + static_cast<uint32_t>(slot) * 104729u + s.generation;
  settings.rotating_limit = options_.rotating_limit;
  settings.full_share = static_cast<uint32_t>(options_.full_share);
  // A quarter of the run: 60 s give 15000 ms.
  settings.warmup_ms = static_cast<uint32_t>(options_.seconds) * 1000u / 4u;
  // Flushed so that the child does not inherit buffered output that could then be written twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  // _exit keeps the child from returning into the supervisor's code and from running destructors
  // and exit handlers that belong to the parent.
  if (pid == 0) ::_exit(run_worker(settings));
  if (pid < 0) {
    std::perror("soak: fork");
    std::abort();
  }
  s.pid = pid;
  board_->slots[slot].pid.store(pid);
  // Both ends count: 100 and 1500 give a span of 1401, so the remainder is 0 to 1400 and the kill
  // falls 100 to 1500 ms from now. The maximum must not be below the minimum. Slots that are no
  // victims get a time too, which run() ignores.
  const int span = options_.kill_max_ms - options_.kill_min_ms + 1;
  s.kill_at_ms = board_ms(*board_) + static_cast<uint32_t>(options_.kill_min_ms) +
                 static_cast<uint32_t>(random_() % static_cast<uint32_t>(span));
}

void Supervisor::repair_after_kill(int slot, RunRecord* record) {
  for (ThreadCell& t : board_->slots[slot].threads) {
    // The process has gone: nobody else writes its marks now.
    const PoolState state = pool_state_of(t.pool.load());
    // The old state was read first, because this overwrites it. Cells of threads that never ran
    // are idle already and need no repair.
    set_pool_state(t, kPoolIdle);
    // A holder's unit died with it: the supervisor gives it back. A kill in
    // the middle of a wait or a release may or may not have cost one.
    if (state == kPoolHolding) SMSemaphoreRelease(pool_, 1, nullptr);
    // Counted for each thread, so one kill can add several.
    if (state == kPoolInCall) ++record->pool_units_lost_to_kills;
  }
  // A waiter killed between taking the manual event's unit and giving it
  // back leaves the event reset.
  SMEventSet(manual_);
}

void Supervisor::kill_and_restart(int slot, Ledger* ledger, RunRecord* record) {
  Slot& s = slots_[slot];
  // Marked before the kill: a lock holder's mark from now on belongs to a
  // process that is gone or going.
  board_->slots[slot].killed_generation.store(s.generation);
  ::kill(s.pid, SIGKILL);
  // Blocks until the process is gone, so the time put into the ledger is not earlier than anything
  // the worker did.
  bool ended = false;
  int status = wait_for(s.pid, 0, &ended);
  ledger->killed[{slot, s.generation}] = now_ns();
  ++record->kills;
  // A worker that ended just before the signal keeps its own status and is reported, although the
  // kill is counted all the same.
  if (status != 128 + SIGKILL) {
    record->problems.push_back("worker " + std::to_string(slot) + "." + std::to_string(s.generation) +
                               " ended with " + std::to_string(status) + " before its kill");
  }
  // The repair has to come before start(), which sets the pool marks to idle: after that nothing
  // would show that the dead process held a unit.
  repair_after_kill(slot, record);
  start(slot);
  ++record->starts;
}

void Supervisor::reap_unexpected(RunRecord* record) {
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    Slot& s = slots_[slot];
    bool ended = false;
    // An ended child keeps its pid until it is waited for, so a signal sent to a slot's pid cannot
    // reach an unrelated process.
    int status = wait_for(s.pid, WNOHANG, &ended);
    if (!ended) continue;
    // Even status 0 is a problem here, since nobody has asked the workers to stop yet. The slot is
    // filled again to keep up the load.
    record->problems.push_back("worker " + std::to_string(slot) + "." + std::to_string(s.generation) +
                               " ended on its own with " + std::to_string(status));
    start(static_cast<int>(slot));
    ++record->starts;
  }
}

// Looks for two kinds of stall: one operation that runs past the limit, and a total of finished
// operations that stays the same for that long, which also catches threads stuck between
// operations.
bool Supervisor::stalled(RunRecord* record) {
  const uint32_t now = board_ms(*board_);
  const uint32_t limit = static_cast<uint32_t>(options_.stall_seconds) * 1000u;
  uint64_t total = 0;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    for (int t = 0; t < options_.threads; ++t) {
      const ThreadCell& cell = board_->slots[slot].threads[t];
      for (const auto& n : cell.ops) total += n.load();
      // current is the operation's kind plus one, and 0 between operations, hence op_name(current
      // - 1).
      uint32_t current = cell.current.load();
      // An operation may have begun after now was read.
      const uint32_t since = cell.since_ms.load();
      // Without the comparison, a since of 5003 against a now of 5000 would wrap to a huge time
      // and look like a deadlock.
      const uint32_t running = since < now ? now - since : 0;
      if (current != 0 && running > limit) {
        dump("thread " + std::to_string(slot) + "." + std::to_string(slots_[slot].generation) + "." +
                 std::to_string(t) + " has been in " + op_name(current - 1) + " for " + std::to_string(running / 1000) +
                 " s",
             record);
        return true;
      }
    }
  }
  if (total != last_progress_total_) {
    last_progress_total_ = total;
    last_progress_ms_ = now;
  } else if (now - last_progress_ms_ > limit) {
    dump("no operation finished for " + std::to_string(options_.stall_seconds) + " s", record);
    return true;
  }
  return false;
}

// Has to run while the stuck processes still live, which is why stalled() calls it before its
// callers kill anything: /proc then shows where each thread waits in the kernel.
void Supervisor::dump(const std::string& why, RunRecord* record) {
  record->problems.push_back("deadlock: " + why);
  std::fprintf(stderr, "soak: deadlock: %s\n", why.c_str());
  const uint32_t now = board_ms(*board_);
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    std::fprintf(stderr, "  worker %zu.%u pid %d\n", slot, slots_[slot].generation, slots_[slot].pid);
    for (int t = 0; t < options_.threads; ++t) {
      const ThreadCell& cell = board_->slots[slot].threads[t];
      uint32_t current = cell.current.load();
      const uint32_t since = cell.since_ms.load();
      std::fprintf(stderr, "    thread %d: %s for %u ms\n", t, current ? op_name(current - 1) : "between operations",
                   current && since < now ? now - since : 0);
    }
    std::string tasks = "/proc/" + std::to_string(slots_[slot].pid) + "/task";
    // For a worker already reaped the directory is gone, and its tasks are left out.
    if (DIR* d = ::opendir(tasks.c_str())) {
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string task = tasks + "/" + e->d_name;
        std::fprintf(stderr, "    task %s waits in %s; syscall %s\n", e->d_name, first_line(task + "/wchan").c_str(),
                     first_line(task + "/syscall").c_str());
      }
      ::closedir(d);
    }
  }
}

void Supervisor::stop_all(RunRecord* record) {
  board_->stop.store(1);
  // A reaped worker must not be waited for again: that wait would fail, never report an end, and
  // keep left above 0.
  std::vector<bool> done(slots_.size(), false);
  size_t left = slots_.size();
  while (left > 0) {
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      if (done[slot]) continue;
      bool ended = false;
      int status = wait_for(slots_[slot].pid, WNOHANG, &ended);
      if (!ended) continue;
      done[slot] = true;
      --left;
      if (status != 0) {
        record->problems.push_back("worker " + std::to_string(slot) + "." + std::to_string(slots_[slot].generation) +
                                   " ended with " + std::to_string(status) + " at the stop");
      }
    }
    // Workers can also hang while stopping, so the watch goes on here; those that remain are
    // killed, and stalled() has already recorded the problem.
    if (left > 0 && stalled(record)) {
      for (size_t slot = 0; slot < slots_.size(); ++slot) {
        if (!done[slot]) ::kill(slots_[slot].pid, SIGKILL);
      }
      for (size_t slot = 0; slot < slots_.size(); ++slot) {
        bool ended = false;
        if (!done[slot]) wait_for(slots_[slot].pid, 0, &ended);
      }
      return;
    }
    ::usleep(10000);
  }
}

RunRecord Supervisor::run(Ledger* ledger) {
  RunRecord record;
  const uint64_t began = now_ns();
  for (int s = 0; s < options_.procs; ++s) {
    start(s);
    ++record.starts;
  }
  last_progress_ms_ = board_ms(*board_);
  // Taken after all workers were started, so the forks do not shorten the load.
  const uint32_t end = board_ms(*board_) + static_cast<uint32_t>(options_.seconds) * 1000u;
  bool deadlocked = false;
  while (board_ms(*board_) < end) {
    ::usleep(10000);
    reap_unexpected(&record);
    const uint32_t now = board_ms(*board_);
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      if (slots_[slot].victim && now >= slots_[slot].kill_at_ms) kill_and_restart(static_cast<int>(slot), ledger, &record);
    }
    if (stalled(&record)) {
      deadlocked = true;
      break;
    }
  }
  if (deadlocked) {
    board_->stop.store(1);
    // All are signalled before any is waited for. These kills enter neither the ledger nor
    // record.kills; the run has failed already.
    for (Slot& s : slots_) ::kill(s.pid, SIGKILL);
    for (Slot& s : slots_) {
      bool ended = false;
      wait_for(s.pid, 0, &ended);
    }
  } else {
    stop_all(&record);
  }
  record.seconds = static_cast<double>(now_ns() - began) / 1e9;
  return record;
}

}  // namespace soak

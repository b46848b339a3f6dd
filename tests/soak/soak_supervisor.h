// The supervisor: forks the workers, kills victims with SIGKILL at random
// moments and starts them again, watches for operations that stop moving,
// and at the end asks every worker to stop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "soak/soak_board.h"
#include "soak/soak_ledger.h"
#include "soak/soak_names.h"
#include "soak/soak_options.h"

namespace soak {

struct RunRecord {
  uint64_t kills = 0;
  uint64_t starts = 0;
  uint64_t pool_units_lost_to_kills = 0;  // kills inside a wait or release of the pool
  double seconds = 0;
  std::vector<std::string> problems;      // deadlocks, failed or early-ended workers
};

class Supervisor {
 public:
  // pool and manual are the supervisor's own handles of the pool semaphore
  // and the manual event, for repairs after a kill.
  Supervisor(const Options& options, const Layout& layout, Board* board, void* pool, void* manual);

  // Runs the load; the kills are recorded into ledger.
  RunRecord run(Ledger* ledger);

 private:
  struct Slot {
    pid_t pid = -1;
    uint32_t generation = 0;
    bool victim = false;
    uint32_t kill_at_ms = 0;
  };

  void start(int slot);
  void kill_and_restart(int slot, Ledger* ledger, RunRecord* record);
  // The repairs the supervisor owes for what a kill left half done.
  void repair_after_kill(int slot, RunRecord* record);
  bool stalled(RunRecord* record);
  void dump(const std::string& why, RunRecord* record);
  void reap_unexpected(RunRecord* record);
  void stop_all(RunRecord* record);

  const Options& options_;
  const Layout& layout_;
  Board* board_;
  void* pool_;
  void* manual_;
  std::mt19937 random_;
  std::vector<Slot> slots_;
  uint64_t last_progress_total_ = 0;
  uint32_t last_progress_ms_ = 0;
};

}  // namespace soak

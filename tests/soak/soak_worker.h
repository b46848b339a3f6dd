// A worker process: T threads started through the library, each running
// operations of every kind in a random order until the board says stop.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "soak/soak_board.h"
#include "soak/soak_journal.h"
#include "soak/soak_names.h"

namespace soak {

struct WorkerSettings {
  Board* board = nullptr;
  const Layout* layout = nullptr;
  int slot = 0;
  uint32_t generation = 1;
  uint32_t seed = 1;
  uint32_t rotating_limit = 0;  // bytes at which the rotating logs rotate
  uint32_t warmup_ms = 0;       // when the first memory sample is taken
  uint32_t full_share = 4;      // one append in this many goes to the complete logs
};

// What the threads of one process share: the handles of the shared mutexes
// and file locks (record locks belong to the process, so its threads must
// take turns through one handle per name).
struct WorkerShared {
  const WorkerSettings* settings = nullptr;
  void* mutexes[kSharedMutexes] = {};
  void* file_locks[kSharedFileLocks] = {};
};

class ThreadContext {
 public:
  ThreadContext(WorkerShared* shared, int thread);

  const WorkerSettings& settings() const { return *shared_->settings; }
  WorkerShared& shared() { return *shared_; }
  Board& board() { return *settings().board; }
  const Layout& layout() const { return *settings().layout; }
  int slot() const { return settings().slot; }
  int thread() const { return thread_; }
  uint32_t token() const { return token_; }
  std::mt19937& random() { return random_; }
  Journal& journal() { return journal_; }
  ThreadCell& cell() { return board().slots[slot()].threads[thread_]; }
  bool journal_ready() const { return journal_ready_; }

  // A new id for a journaled call: slot.generation.thread.sequence.
  std::string next_id();
  // Records a failed check.
  void fail(const std::string& what);
  // A short random pause inside a held lock, so that others queue on it.
  void linger();

  // After this process took over a segment left by a killed one, it holds
  // the segment's guard until it ends and can only open it.
  bool segment_taken_over = false;

 private:
  WorkerShared* shared_;
  int thread_;
  uint32_t token_;
  std::mt19937 random_;
  Journal journal_;
  bool journal_ready_;
  uint64_t sequence_ = 0;
};

// The operations, one per kind; each checks what it can and reports
// failures through the context.
void op_mutex(ThreadContext& c);
void op_file_lock(ThreadContext& c);
void op_critical_section(ThreadContext& c);
void op_xml_log(ThreadContext& c);
void op_text_log(ThreadContext& c);
void op_ini(ThreadContext& c);
void op_semaphore(ThreadContext& c);
void op_event(ThreadContext& c);
void op_shared_memory(ThreadContext& c);

// The first word of the supervisor's segment.
uint32_t segment_magic();

// The body of a worker process: its exit code (0 when every check held).
int run_worker(const WorkerSettings& settings);

}  // namespace soak

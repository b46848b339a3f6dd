// The board: one page of shared anonymous memory, mapped before the first
// fork, through which the workers report progress and the holders of the
// shared locks mark themselves. It does not go through the library, so the
// watchdog keeps working whatever state the library's objects are in.
#pragma once

#include <atomic>
#include <cstdint>

namespace soak {

// The kinds of operation a worker thread runs.
enum OpKind : unsigned {
  kOpMutex,
  kOpFileLock,
  kOpCriticalSection,
  kOpXmlLog,
  kOpTextLog,
  kOpIni,
  kOpSemaphore,
  kOpEvent,
  kOpSharedMemory,
  kOpKinds
};
const char* op_name(unsigned kind);

inline constexpr int kMaxSlots = 16;
inline constexpr int kMaxThreads = 8;
inline constexpr int kSharedMutexes = 3;
inline constexpr int kSharedFileLocks = 2;
// Units of the shared counting semaphore.
inline constexpr int kPoolUnits = 3;

// What a thread is doing with the pool semaphore.
enum PoolState : uint32_t { kPoolIdle = 0, kPoolInCall = 1, kPoolHolding = 2 };

struct ThreadCell {
  std::atomic<uint32_t> ops[kOpKinds];
  std::atomic<uint32_t> current;    // kind + 1 while an operation runs, 0 between
  std::atomic<uint32_t> since_ms;   // when the running operation began
  std::atomic<uint32_t> pool;       // the pool mark: PoolState and its changes (soak_pool.h)
};

struct SlotCell {
  std::atomic<uint32_t> generation;  // 1 for the first process of the slot
  std::atomic<int32_t> pid;
  // The last generation the supervisor decided to kill: tokens of this
  // generation or older belong to a process that is dead or dying.
  std::atomic<uint32_t> killed_generation;
  std::atomic<uint32_t> failures;
  // Heap in use, resident set and address space in KiB, after warm-up and
  // at the end.
  std::atomic<uint32_t> heap_base, heap_end, rss_base, rss_end, vm_base, vm_end;
  std::atomic<uint32_t> sampled;  // 1 after the first sample, 2 after both
  ThreadCell threads[kMaxThreads];
};

struct Board {
  std::atomic<uint32_t> stop;
  uint64_t start_ns;  // the supervisor's start, on the monotonic clock
  std::atomic<uint32_t> mutex_owner[kSharedMutexes];
  std::atomic<uint32_t> file_lock_writer[kSharedFileLocks];
  std::atomic<uint32_t> file_lock_reader[kSharedFileLocks][kMaxSlots][kMaxThreads];
  // Counts of the pool's holders made, and those the moving marks left
  // without a result.
  std::atomic<uint32_t> pool_counts, pool_counts_unsettled;
  SlotCell slots[kMaxSlots];
};

// Maps a zeroed board shared with every process forked afterwards.
Board* map_board();

// A holder's mark: slot, generation and thread, never 0.
uint32_t holder_token(int slot, uint32_t generation, int thread);
int token_slot(uint32_t token);
uint32_t token_generation(uint32_t token);
// A token whose process the supervisor has killed: its lock is gone with it.
bool token_is_stale(const Board& board, uint32_t token);

// The monotonic clock, shared by all processes of the machine.
uint64_t now_ns();
uint32_t board_ms(const Board& board);

}  // namespace soak

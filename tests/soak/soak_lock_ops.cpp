// Named mutexes, file locks and function critical sections. Each holder
// marks itself on the board while it holds the lock and checks that no
// living holder of another thread or process is marked at the same time.
#include <ktrbas/support/filelock.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>

#include <atomic>

#include "soak/soak_names.h"
#include "soak/soak_worker.h"

namespace soak {

namespace {

// Marks the caller as the one holder of a lock: false when a living holder
// was marked already (a mark left by a killed process does not count).
bool take_mark(ThreadContext& c, std::atomic<uint32_t>& mark) {
  uint32_t before = mark.exchange(c.token());
  return before == 0 || token_is_stale(c.board(), before);
}

bool drop_mark(ThreadContext& c, std::atomic<uint32_t>& mark) {
  uint32_t expected = c.token();
  return mark.compare_exchange_strong(expected, 0);
}

void shared_mutex(ThreadContext& c) {
  int index = static_cast<int>(c.random()() % kSharedMutexes);
  // Mostly waiting without limit; now and then a short timeout, which may
  // run out while others hold the mutex.
  bool brief = c.random()() % 4 == 0;
  s32 status = SMMutexLock(c.shared().mutexes[index], brief ? 20 : OS_SYNC_WAIT_FOREVER);
  if (status == KTR_TIMED_OUT && brief) return;
  if (status != KTR_SUCCESS) return c.fail("lock of a shared mutex returned " + std::to_string(status));
  std::atomic<uint32_t>& mark = c.board().mutex_owner[index];
  if (!take_mark(c, mark)) c.fail("two holders of " + shared_mutex_name(index));
  c.linger();
  if (!drop_mark(c, mark)) c.fail("another holder marked itself inside " + shared_mutex_name(index));
  if (SMMutexUnLock(c.shared().mutexes[index]) != KTR_SUCCESS) c.fail("unlock of a shared mutex failed");
}

// The thread's own named mutex, made and dropped each time: its file and
// record lock must come and go cleanly across many handles and processes.
void own_mutex(ThreadContext& c) {
  const std::string name = own_name("mutex", c.slot(), c.thread());
  void* created = SMMutexCreate(name.c_str());
  if (created == nullptr) return c.fail("create of " + name + " failed");
  s32 status = SMMutexLock(created, 0);
  if (status != KTR_SUCCESS) c.fail("own mutex not free: " + std::to_string(status));
  if (status == KTR_SUCCESS) SMMutexUnLock(created);
  void* opened = SMMutexOpen(name.c_str());
  if (opened == nullptr) c.fail("open of an existing mutex failed");
  SMMutexDestroy(opened);
  SMMutexDestroy(created);
}

}  // namespace

void op_mutex(ThreadContext& c) {
  if (c.random()() % 4 == 0) {
    own_mutex(c);
  } else {
    shared_mutex(c);
  }
}

void op_file_lock(ThreadContext& c) {
  int index = static_cast<int>(c.random()() % kSharedFileLocks);
  void* lock = c.shared().file_locks[index];
  if (SUPTMiscFileLockCreate(shared_file_lock_name(index).c_str()) != lock) {
    c.fail("a second create of a file lock gave another handle");
  }
  const u32 mode = c.random()() % 3 == 0 ? 2 : 1;
  const bool tryOnly = c.random()() % 5 == 0;
  s32 status = SUPTMiscFileLock(lock, mode, tryOnly ? FALSE : TRUE);
  if (status == KTR_TIMED_OUT && tryOnly) return;
  if (status != KTR_SUCCESS) return c.fail("file lock returned " + std::to_string(status));
  Board& board = c.board();
  auto& readers = board.file_lock_reader[index];
  if (mode == 2) {
    if (!take_mark(c, board.file_lock_writer[index])) c.fail("two exclusive holders of a file lock");
    for (int s = 0; s < kMaxSlots; ++s) {
      for (int t = 0; t < kMaxThreads; ++t) {
        uint32_t reader = readers[s][t].load();
        if (reader != 0 && !token_is_stale(board, reader)) c.fail("a shared holder inside an exclusive lock");
      }
    }
    c.linger();
    if (!drop_mark(c, board.file_lock_writer[index])) c.fail("another writer marked itself inside");
  } else {
    readers[c.slot()][c.thread()].store(c.token());
    uint32_t writer = board.file_lock_writer[index].load();
    if (writer != 0 && !token_is_stale(board, writer)) c.fail("an exclusive holder inside a shared lock");
    // The threads of one process take turns even for shared locks.
    for (int t = 0; t < kMaxThreads; ++t) {
      uint32_t other = readers[c.slot()][t].load();
      if (t != c.thread() && other != 0 && !token_is_stale(board, other)) {
        c.fail("two threads of one process inside one file lock");
      }
    }
    c.linger();
    readers[c.slot()][c.thread()].store(0);
  }
  SUPTMiscFileUnLock(lock);
}

namespace {

struct CriticalWork {
  ThreadContext* context;
  bool overlapped;
};

// Calls of one function run one at a time inside the process.
std::atomic<int> g_insideCriticalFunction{0};

void critical_function(void* argument) {
  auto* work = static_cast<CriticalWork*>(argument);
  if (g_insideCriticalFunction.fetch_add(1) != 0) work->overlapped = true;
  work->context->linger();
  g_insideCriticalFunction.fetch_sub(1);
}

}  // namespace

void op_critical_section(ThreadContext& c) {
  CriticalWork work{&c, false};
  OSCriticalSectionExecute(critical_function, &work, OS_SYNC_WAIT_FOREVER);
  if (work.overlapped) c.fail("two calls inside one function critical section");
}

}  // namespace soak

#include "soak/soak_worker.h"

#include <unistd.h>

#include <ktrbas/support/filelock.h>
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>

#include <memory>
#include <vector>

#include "soak/soak_memory.h"

namespace soak {

ThreadContext::ThreadContext(WorkerShared* shared, int thread)
    : shared_(shared),
      thread_(thread),
      token_(holder_token(shared->settings->slot, shared->settings->generation, thread)),
      random_(shared->settings->seed ^ (token_ * 2654435761u)) {
  const WorkerSettings& s = *shared->settings;
  journal_ready_ = journal_.open(s.layout->journals + "/" + journal_file_name(s.slot, s.generation, thread));
}

std::string ThreadContext::next_id() {
  return std::to_string(slot()) + "." + std::to_string(settings().generation) + "." + std::to_string(thread_) + "." +
         std::to_string(++sequence_);
}

void ThreadContext::fail(const std::string& what) {
  journal_.failure(std::string(op_name(cell().current.load() - 1)) + ": " + what);
  board().slots[slot()].failures.fetch_add(1);
}

void ThreadContext::linger() { ::usleep(static_cast<useconds_t>(random_() % 200)); }

namespace {

using Operation = void (*)(ThreadContext&);
constexpr Operation kOperations[kOpKinds] = {op_mutex,   op_file_lock, op_critical_section,
                                             op_xml_log, op_text_log,  op_ini,
                                             op_semaphore, op_event,   op_shared_memory};

// How often each kind comes up. An INI rewrite copies the file and waits for
// the disk, under the one lock every thread of the run needs: at the weight
// of the others it would hold most threads in its queue most of the time.
constexpr unsigned kWeights[kOpKinds] = {4, 4, 2, 4, 4, 1, 3, 3, 3};

unsigned pick_kind(std::mt19937& random) {
  unsigned total = 0;
  for (unsigned w : kWeights) total += w;
  unsigned roll = random() % total;
  unsigned kind = 0;
  while (roll >= kWeights[kind]) roll -= kWeights[kind++];
  return kind;
}

// Even so the INI lock would be busy all the time, since the threads come
// back for it as fast as it frees: each thread rewrites at most every
// (threads of the run) x 15 ms, some 60 rewrites a second in all.
bool rewrite_due(ThreadContext& c, uint32_t* last) {
  const uint32_t gap = static_cast<uint32_t>(c.layout().procs * c.layout().threads) * 15u;
  const uint32_t now = board_ms(c.board());
  if (*last != 0 && now - *last < gap) return false;
  *last = now;
  return true;
}

void* thread_main(void* argument) {
  auto* c = static_cast<ThreadContext*>(argument);
  if (!c->journal_ready()) {
    c->board().slots[c->slot()].failures.fetch_add(1);
    return nullptr;
  }
  uint32_t lastRewrite = 0;
  while (c->board().stop.load() == 0) {
    unsigned kind = pick_kind(c->random());
    if (kind == kOpIni && !rewrite_due(*c, &lastRewrite)) continue;
    c->cell().since_ms.store(board_ms(c->board()));
    c->cell().current.store(kind + 1);
    kOperations[kind](*c);
    c->cell().current.store(0);
    c->cell().ops[kind].fetch_add(1);
  }
  return nullptr;
}

void sample_memory(SlotCell& slot, bool first) {
  if (first) {
    slot.heap_base.store(heap_in_use_kib());
    slot.rss_base.store(resident_kib());
    slot.vm_base.store(address_space_kib());
    slot.sampled.store(1);
  } else {
    slot.heap_end.store(heap_in_use_kib());
    slot.rss_end.store(resident_kib());
    slot.vm_end.store(address_space_kib());
    slot.sampled.store(2);
  }
}

}  // namespace

int run_worker(const WorkerSettings& settings) {
  Board& board = *settings.board;
  SlotCell& slot = board.slots[settings.slot];
  WorkerShared shared;
  shared.settings = &settings;
  for (int i = 0; i < kSharedMutexes; ++i) {
    shared.mutexes[i] = SMMutexCreate(shared_mutex_name(i).c_str());
    if (shared.mutexes[i] == nullptr) return 2;
  }
  for (int i = 0; i < kSharedFileLocks; ++i) {
    shared.file_locks[i] = SUPTMiscFileLockCreate(shared_file_lock_name(i).c_str());
    if (shared.file_locks[i] == nullptr) return 3;
  }

  const int threads = settings.layout->threads;
  std::vector<std::unique_ptr<ThreadContext>> contexts;
  std::vector<void*> handles;
  for (int t = 0; t < threads; ++t) {
    contexts.push_back(std::make_unique<ThreadContext>(&shared, t));
    void* handle = SMThreadStart(thread_main, contexts.back().get());
    if (handle == nullptr) {
      slot.failures.fetch_add(1);
      board.stop.store(1);
      break;
    }
    handles.push_back(handle);
  }

  // Memory is sampled once every cache of the library has seen the run's
  // names, and again when the run ends.
  const uint32_t started = board_ms(board);
  bool sampled = false;
  while (board.stop.load() == 0) {
    ::usleep(20000);
    if (!sampled && board_ms(board) - started >= settings.warmup_ms) {
      sample_memory(slot, true);
      sampled = true;
    }
  }
  // The second sample in the state of the first: the threads still at work.
  if (sampled) sample_memory(slot, false);
  for (void* handle : handles) SMThreadStop(handle);
  contexts.clear();
  for (void* m : shared.mutexes) SMMutexDestroy(m);
  for (void* f : shared.file_locks) SUPTMiscFileLockDestroy(f);
  if (!no_leaks_now()) return 4;
  return slot.failures.load() == 0 ? 0 : 1;
}

}  // namespace soak

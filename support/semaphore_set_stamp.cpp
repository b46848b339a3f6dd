#include "support/semaphore_set_stamp.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<ktr::test::SemaphoreSetClock> g_clock{nullptr};

time_t now_seconds() {
  ktr::test::SemaphoreSetClock clock = g_clock.load();
  return clock != nullptr ? clock() : ::time(nullptr);
}

}  // namespace

namespace ktr {

bool stamp_semaphore_set(s32 id) {
  // Up and down again in one atomic operation: no waiter sees a unit come
  // and go. A value at the system's maximum cannot go up, so it goes down
  // and up instead.
  struct sembuf upDown[2] = {{0, 1, IPC_NOWAIT}, {0, -1, IPC_NOWAIT}};
  struct sembuf downUp[2] = {{0, -1, IPC_NOWAIT}, {0, 1, IPC_NOWAIT}};
  if (::semop(id, upDown, 2) == 0) return true;
  return errno == ERANGE && ::semop(id, downUp, 2) == 0;
}

SemaphoreSetStanding semaphore_set_standing(s32 id) {
  union {
    int val;
    struct semid_ds* buf;
  } argument{};
  struct semid_ds status{};
  argument.buf = &status;
  if (id == 0) return SemaphoreSetStanding::kGone;
  if (::semctl(id, 0, IPC_STAT, argument) != 0) {
    // Refused for want of rights, the set is still there and not ours to judge.
    return errno == EIDRM || errno == EINVAL ? SemaphoreSetStanding::kGone : SemaphoreSetStanding::kFinished;
  }
  if (status.sem_otime != 0) return SemaphoreSetStanding::kFinished;
  // sem_ctime is the time of the set's making or of its last value set.
  return now_seconds() - status.sem_ctime >= kSemaphoreSetUpSeconds ? SemaphoreSetStanding::kAbandoned
                                                                      : SemaphoreSetStanding::kBeingMade;
}

}  // namespace ktr

namespace ktr::test {

void set_semaphore_set_clock(SemaphoreSetClock clock) { g_clock.store(clock); }

}  // namespace ktr::test

// Taking a unit from a semaphore set, with a timeout that holds even when
// signals interrupt the wait.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <ctime>

#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

namespace {

// Milliseconds on a clock that setting the wall-clock time does not move.
u64 now_ms() {
  struct timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_nsec) / 1000000u;
}

struct timespec relative_limit(u32 ms) {
  struct timespec limit{};
  limit.tv_sec = static_cast<time_t>(ms / 1000u);
  limit.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  return limit;
}

}  // namespace

extern "C" {

s32 WaitForSemaphore(s32 id, u32 timeout, booln undo) {
  if (id == 0) return KTR_FAILED;
  struct sembuf take{};
  take.sem_num = 0;
  take.sem_op = -1;
  take.sem_flg = static_cast<short>(undo == TRUE ? SEM_UNDO : 0);

  if (timeout == OS_SYNC_WAIT_FOREVER) {
    for (;;) {
      if (::semop(id, &take, 1) == 0) return KTR_SUCCESS;
      if (errno != EINTR) return KTR_FAILED;
    }
  }
  if (timeout == 0) take.sem_flg = static_cast<short>(take.sem_flg | IPC_NOWAIT);

  const u64 start = now_ms();
  u32 remaining = timeout;
  for (;;) {
    struct timespec limit = relative_limit(remaining);
    if (::semtimedop(id, &take, 1, &limit) == 0) return KTR_SUCCESS;
    if (errno == EAGAIN) return KTR_TIMED_OUT;
    if (errno != EINTR) return KTR_FAILED;
    // Interrupted: wait again for what is left of the timeout.
    u64 elapsed = now_ms() - start;
    if (elapsed >= timeout) return KTR_TIMED_OUT;
    remaining = timeout - static_cast<u32>(elapsed);
  }
}

}  // extern "C"

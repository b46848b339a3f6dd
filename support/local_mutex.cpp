// The process-local mutex: a heap block holding one pthread mutex with
// default attributes (not recursive).
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <pthread.h>

#include <cerrno>

#include "support/poll_wait.h"

namespace {

struct LocalMutex {
  pthread_mutex_t mutex;
};

LocalMutex* as_local(void* local) { return static_cast<LocalMutex*>(local); }

}  // namespace

extern "C" {

void* CreateLocalMutex(void) {
  auto* local = static_cast<LocalMutex*>(SMAllocMem(sizeof(LocalMutex)));
  if (local == nullptr) return nullptr;
  if (::pthread_mutex_init(&local->mutex, nullptr) != 0) {
    SMFreeMem(local);
    return nullptr;
  }
  return local;
}

// Waiting forever blocks inside pthread; a limited wait polls instead. A thread that already holds
// the mutex must not wait forever for it, while a limited wait merely runs out, since trylock
// reports EBUSY to the owner too.
s32 WaitForLocalMutex(void* local, u32 timeout) {
  if (local == nullptr) return KTR_FAILED;
  pthread_mutex_t* mutex = &as_local(local)->mutex;
  if (timeout == OS_SYNC_WAIT_FOREVER) {
    return ::pthread_mutex_lock(mutex) == 0 ? KTR_SUCCESS : KTR_FAILED;
  }
  ktr::PollingWait wait(timeout);
  for (;;) {
    int rc = ::pthread_mutex_trylock(mutex);
    if (rc == 0) return KTR_SUCCESS;
    // Only EBUSY means that the mutex is held and worth another try. The try comes before the
    // sleep, so a free mutex is taken at once even with a timeout of 0.
    if (rc != EBUSY) return KTR_FAILED;
    if (!wait.sleep_once()) return KTR_TIMED_OUT;
  }
}

// Must be called by the thread that took the mutex.
s32 ReleaseLocalMutex(void* local) {
  if (local == nullptr) return KTR_FAILED;
  return ::pthread_mutex_unlock(&as_local(local)->mutex) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

void DestroyLocalMutex(void* local) {
  if (local == nullptr) return;
  ::pthread_mutex_destroy(&as_local(local)->mutex);
  SMFreeMem(local);
}

}  // extern "C"

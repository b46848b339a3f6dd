// Critical sections: a heap block holding one process-local, non-recursive mutex.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/thread.h>

#include <pthread.h>

extern "C" {

// Wraps a heap-allocated pthread mutex as an opaque pointer, which the caller owns from a
// successful init until the delete call destroys and frees it.
void* OSInitCriticalSection(void) {
  auto* mutex = static_cast<pthread_mutex_t*>(SMAllocMem(sizeof(pthread_mutex_t)));
  if (mutex == nullptr) return nullptr;
  if (pthread_mutex_init(mutex, nullptr) != 0) {
    SMFreeMem(mutex);
    return nullptr;
  }
  return mutex;
}

void OSEnterCriticalSection(void* cs) {
  if (cs != nullptr) pthread_mutex_lock(static_cast<pthread_mutex_t*>(cs));
}

void OSExitCriticalSection(void* cs) {
  if (cs != nullptr) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(cs));
}

void OSDeleteCriticalSection(void* cs) {
  if (cs == nullptr) return;
  // No thread may still hold the mutex here: POSIX leaves destroying a locked one undefined.
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(cs));
  SMFreeMem(cs);
}

}  // extern "C"

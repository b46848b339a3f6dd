// The lock of a simulated part. Tests make machines on the stack one after
// another; this mutex is destroyed with its part, so the thread checkers
// (helgrind, DRD) forget it then. A std::mutex never says so, and the
// checkers take a later object at the same stack address (a condition
// variable of a thread start) for the old mutex.
#pragma once

#include <pthread.h>

namespace ktr::sim {

class Mutex {
 public:
  Mutex() { pthread_mutex_init(&mutex_, nullptr); }
  ~Mutex() { pthread_mutex_destroy(&mutex_); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_;
};

}  // namespace ktr::sim

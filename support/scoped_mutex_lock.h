// Holds a mutex handle of the layer (an unnamed mutex) for one scope.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

class ScopedMutexLock {
 public:
  // Waits without limit; locked() is false when the handle is NULL or the lock failed.
  explicit ScopedMutexLock(void* handle)
      : handle_(handle), locked_(handle != nullptr && OSMutexLock(handle, OS_SYNC_WAIT_FOREVER) == 0) {}
  ~ScopedMutexLock() { unlock(); }
  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

  bool locked() const { return locked_; }
  void unlock() {
    if (locked_) OSMutexUnLock(handle_);
    locked_ = false;
  }

 private:
  void* handle_;
  bool locked_;
};

}  // namespace ktr

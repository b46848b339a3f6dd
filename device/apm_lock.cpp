// APMLock and APMUnLock. A command holds, in this order, a process-local
// mutex, the record lock on the module's device file and the named mutex
// shared by all processes. Record locks belong to the whole process, so
// without the local mutex a second thread would be granted the lock the
// first one holds and lose it beneath itself when the first one unlocks.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/module.h>
#include <ktrbas/support/sync.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "device/base_driver_files.h"
#include "platform/host.h"

namespace {

std::mutex g_process_lock;
// The thread inside the locks, so that an unlock by any other thread (or one
// without a lock) leaves them alone.
std::atomic<std::thread::id> g_owner{};

s32 lock_device_file(s32 handle) {
  for (;;) {
    if (ktr::host().lockf(handle, F_LOCK, 0) == 0) return 0;
    if (errno != EINTR) return KTR_LOCK_FAILED;
  }
}

}  // namespace

extern "C" {

s32 APMLock(void* lock) {
  s32 handle = GetModuleDeviceHandle();
  if (ktr::base_driver::no_device_node(handle)) return KTR_NOT_PRESENT;
  g_process_lock.lock();
  if (s32 status = lock_device_file(handle); status != 0) {
    g_process_lock.unlock();
    return status;
  }
  if (s32 status = SMMutexLock(lock, OS_SYNC_WAIT_FOREVER); status != 0) {
    ktr::host().lockf(handle, F_ULOCK, 0);
    g_process_lock.unlock();
    return status;
  }
  g_owner.store(std::this_thread::get_id());
  return 0;
}

void APMUnLock(void* lock) {
  if (g_owner.load() != std::this_thread::get_id()) return;
  g_owner.store(std::thread::id{});
  SMMutexUnLock(lock);
  s32 handle = GetModuleDeviceHandle();
  if (!ktr::base_driver::no_device_node(handle)) ktr::host().lockf(handle, F_ULOCK, 0);
  g_process_lock.unlock();
}

}  // extern "C"

// The SM facade's semaphore calls: they forward to the OS layer unchanged,
// except that SMSemaphoreCreate fills in the permission word.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

extern "C" {

void* SMSemaphoreCreate(const astring* name, s32 initialCount) {
  return OSSemaphoreCreate(name, initialCount,
                           name != nullptr ? OS_SYNC_PERMISSION_DEFAULT : OS_SYNC_PERMISSION_OWNER_ONLY);
}

void* SMSemaphoreCreate_s(const astring* name, s32 initialCount, u32 permissionWord) {
  return OSSemaphoreCreate(name, initialCount, permissionWord);
}

void* SMSemaphoreOpen(const astring* name) { return OSSemaphoreOpen(name); }

s32 SMSemaphoreAcquireWait(void* handle, u32 timeout) { return OSSemaphoreAcquireWait(handle, timeout); }

s32 SMSemaphoreRelease(void* handle, s32 count, u32* previousOut) {
  return OSSemaphoreRelease(handle, count, previousOut);
}

void SMSemaphoreDestroy(void* handle) { OSSemaphoreDestroy(handle); }

}  // extern "C"

// Counting semaphores: a System V set of one semaphore whose value is the
// count.
#include <ktrbas/support/semaphore.h>

#include "support/semaphore_record.h"
#include "support/sysv_semaphore.h"

namespace {

constexpr u32 kKind = OS_SYNC_KIND_SEMAPHORE;

}  // namespace

extern "C" {

void* OSSemaphoreCreate(const astring* name, s32 initialCount, u32 permissionWord) {
  // A count the system cannot hold would leave the set at 0 unnoticed.
  if (initialCount < 0 || initialCount > kSemaphoreValueMax) return nullptr;
  return ktr::create_semaphore_record(name, kKind, 1, initialCount, permissionWord);
}

void* OSSemaphoreOpen(const astring* name) { return ktr::open_semaphore_record(name, kKind); }

s32 OSSemaphoreAcquireWait(void* handle, u32 timeout) {
  if (s32 status = ktr::check_semaphore_handle(handle, kKind); status != KTR_SUCCESS) return status;
  return WaitForSemaphore(ktr::semaphore_record(handle, kKind)->setId, timeout, FALSE);
}

s32 OSSemaphoreRelease(void* handle, s32 count, u32* previousOut) {
  if (handle == nullptr || count > kSemaphoreValueMax) return KTR_BAD_ARGUMENT;
  ktr::SemaphoreRecord* record = ktr::semaphore_record(handle, kKind);
  if (record == nullptr) return KTR_WRONG_KIND;
  s32 value = ktr::semaphore_value(record->setId);
  if (value < 0) return KTR_FAILED;
  if (previousOut != nullptr) *previousOut = static_cast<u32>(value);
  if (value + count > kSemaphoreValueMax) return KTR_BUFFER_TOO_SMALL;
  // One operation on the set: a take or release by another process between
  // the read above and this change is not lost, and the system's own cap
  // catches one that raised the value in between.
  return ktr::adjust_semaphore(record->setId, count, false);
}

void OSSemaphoreDestroy(void* handle) { ktr::destroy_semaphore_record(handle, kKind); }

}  // extern "C"

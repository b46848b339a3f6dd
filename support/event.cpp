// Events on System V semaphore sets. The first semaphore carries the state
// (1 or more: signalled); a manual-reset event's set has a second semaphore,
// which is how a process that opens the event learns its style.
#include <ktrbas/support/semaphore.h>

#include "support/semaphore_record.h"
#include "support/sysv_semaphore.h"

namespace {

constexpr u32 kKind = OS_SYNC_KIND_EVENT;
constexpr s32 kManualResetSetSize = 2;
constexpr s32 kAutoResetSetSize = 1;

// Makes a manual-reset event signalled, leaving one that already is.
s32 pulse_manual(s32 setId) {
  s32 value = ktr::semaphore_value(setId);
  if (value < 0) return KTR_FAILED;
  if (value >= 1) return KTR_SUCCESS;
  return ReleaseSemaphore(setId);
}

}  // namespace

extern "C" {

void* OSEventCreate(const astring* name, booln manualReset, booln initialState, u32 permissionWord) {
  const bool manual = manualReset == TRUE;
  ktr::SemaphoreRecord* record = ktr::create_semaphore_record(
      name, kKind, manual ? kManualResetSetSize : kAutoResetSetSize, initialState == TRUE ? 1 : 0, permissionWord);
  if (record == nullptr) return nullptr;
  // The style kept is the one the set shows to openers.
  record->manualReset = manual ? TRUE : FALSE;
  return record;
}

void* OSEventOpen(const astring* name) {
  ktr::SemaphoreRecord* record = ktr::open_semaphore_record(name, kKind);
  if (record == nullptr) return nullptr;
  record->manualReset = GetSemaphoreSetSize(record->setId) == kManualResetSetSize ? TRUE : FALSE;
  return record;
}

s32 OSEventSet(void* handle) {
  if (s32 status = ktr::check_semaphore_handle(handle, kKind); status != KTR_SUCCESS) return status;
  return ReleaseSemaphore(ktr::semaphore_record(handle, kKind)->setId);
}

s32 OSEventReset(void* handle) {
  if (s32 status = ktr::check_semaphore_handle(handle, kKind); status != KTR_SUCCESS) return status;
  return ResetSemaphore(ktr::semaphore_record(handle, kKind)->setId);
}

s32 OSEventPulse(void* handle) {
  if (s32 status = ktr::check_semaphore_handle(handle, kKind); status != KTR_SUCCESS) return status;
  ktr::SemaphoreRecord* record = ktr::semaphore_record(handle, kKind);
  if (record->manualReset == TRUE) return pulse_manual(record->setId);
  return ReleaseSemaphore(record->setId);
}

s32 OSEventWait(void* handle, u32 timeout) {
  if (s32 status = ktr::check_semaphore_handle(handle, kKind); status != KTR_SUCCESS) return status;
  ktr::SemaphoreRecord* record = ktr::semaphore_record(handle, kKind);
  s32 status = WaitForSemaphore(record->setId, timeout, FALSE);
  if (status != KTR_SUCCESS) return status;
  // A manual-reset event stays signalled for the next waiter until someone
  // resets it; an auto-reset one lets this waiter through alone and drops
  // the sets made while it waited.
  if (record->manualReset == TRUE) {
    pulse_manual(record->setId);
  } else {
    ResetSemaphore(record->setId);
  }
  return KTR_SUCCESS;
}

void OSEventDestroy(void* handle) { ktr::destroy_semaphore_record(handle, kKind); }

}  // extern "C"

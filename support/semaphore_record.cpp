/*
 * Builds and frees the records behind semaphore handles. Creating and opening share one path:
 * allocate a record with no set, derive a System V key from its header, ask for the set, and keep
 * the record only if an id came back. Destroying removes the set first when the record is its
 * owner, then frees the record.
 */
#include "support/semaphore_record.h"

#include <ktrbas/support/memory.h>
#include <ktrbas/support/semaphore.h>

#include "support/sysv_key.h"
#include "support/sysv_semaphore.h"

static_assert(offsetof(ktr::SemaphoreRecord, setId) == 8);
static_assert(offsetof(ktr::SemaphoreRecord, owner) == 12);
static_assert(offsetof(ktr::SemaphoreRecord, manualReset) == 14);
static_assert(sizeof(ktr::SemaphoreRecord) == 16);

namespace ktr {

namespace {

SemaphoreRecord* new_record(const astring* name, u32 kind) {
  auto* record = static_cast<SemaphoreRecord*>(OSSyncInfoAlloc(name, sizeof(SemaphoreRecord), kind));
  if (record == nullptr) return nullptr;
  // Stays 0 when no key can be derived, which keep_with_set takes as failure.
  record->setId = 0;
  record->owner = FALSE;
  record->manualReset = FALSE;
  return record;
}

// Keeps record when it got a set, frees it otherwise.
SemaphoreRecord* keep_with_set(SemaphoreRecord* record) {
  if (record->setId != 0) return record;
  SMFreeMem(record);
  return nullptr;
}

}  // namespace

SemaphoreRecord* create_semaphore_record(const astring* name, u32 kind, s32 semaphoreCount, s32 initialValue,
                                         u32 permissionWord) {
  SemaphoreRecord* record = new_record(name, kind);
  if (record == nullptr) return nullptr;
  s32 key = 0;
  if (sysv_key_of(&record->header, &key)) record->setId = CreateSemaphore(key, semaphoreCount, initialValue, permissionWord);
  // Also set when a named object's existing set was found, so destroying this handle removes that
  // set for its other users too.
  record->owner = TRUE;
  return keep_with_set(record);
}

SemaphoreRecord* open_semaphore_record(const astring* name, u32 kind) {
  if (name == nullptr) return nullptr;
  SemaphoreRecord* record = new_record(name, kind);
  if (record == nullptr) return nullptr;
  s32 key = 0;
  if (sysv_key_of(&record->header, &key)) record->setId = OpenSemaphore(key);
  return keep_with_set(record);
}

void destroy_semaphore_record(void* handle, u32 kind) {
  SemaphoreRecord* record = semaphore_record(handle, kind);
  if (record == nullptr) return;
  if (record->owner == TRUE) DestroySemaphore(record->setId);
  record->setId = 0;
  SMFreeMem(record);
}

}  // namespace ktr

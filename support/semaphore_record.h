// The record behind semaphore and event handles: the common header, then the
// set id, whether this handle made the set (only an owner's destroy removes
// it), and for events the reset style.
#pragma once

#include <ktrbas/support/sync.h>

namespace ktr {

struct SemaphoreRecord {
  OSSyncInfo header;
  s32 setId;          // 0: no set
  booln owner;        // made by a create call
  booln manualReset;  // events only
} __attribute__((packed));

// The record behind handle when it has the kind, else nullptr.
inline SemaphoreRecord* semaphore_record(void* handle, u32 kind) {
  auto* record = static_cast<SemaphoreRecord*>(handle);
  if (record == nullptr || record->header.kind != kind) return nullptr;
  return record;
}

// 271 for a NULL handle, 257 for one of another kind, else 0.
inline s32 check_semaphore_handle(void* handle, u32 kind) {
  if (handle == nullptr) return KTR_BAD_ARGUMENT;
  return semaphore_record(handle, kind) != nullptr ? KTR_SUCCESS : KTR_WRONG_KIND;
}

// A record of kind owning a set of semaphoreCount semaphores that starts at
// initialValue (or the existing set of a named object), or nullptr.
SemaphoreRecord* create_semaphore_record(const astring* name, u32 kind, s32 semaphoreCount, s32 initialValue,
                                         u32 permissionWord);

// A record of kind for the existing set of the named object, not an owner,
// or nullptr (also for a NULL name).
SemaphoreRecord* open_semaphore_record(const astring* name, u32 kind);

// Frees a record of kind; an owner removes its set first. Anything else is
// ignored.
void destroy_semaphore_record(void* handle, u32 kind);

}  // namespace ktr

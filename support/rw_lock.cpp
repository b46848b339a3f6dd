// Read/write lock records: a named placeholder of the caller's size, with
// the key string of its name and no lock operations.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

extern "C" {

void* OSRWLCreate(const astring* name, u32 recordSize) {
  return OSSyncInfoAlloc(name, recordSize, OS_SYNC_KIND_RW_LOCK);
}

void OSRWLDestroy(void* handle) {
  auto* record = static_cast<OSSyncInfo*>(handle);
  if (record == nullptr || record->kind != OS_SYNC_KIND_RW_LOCK) return;
  SMFreeMem(record);
}

}  // extern "C"

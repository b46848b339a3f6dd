// The SM facade's mutex calls: they forward to the OS layer unchanged, except
// that SMMutexCreate fills in the permission word.
#include <ktrbas/support/sync.h>

extern "C" {

void* SMMutexCreate(const astring* name) {
  return OSMutexCreate(name, name != nullptr ? OS_SYNC_PERMISSION_DEFAULT : OS_SYNC_PERMISSION_OWNER_ONLY);
}

void* SMMutexCreate_s(const astring* name, u32 permissionWord) { return OSMutexCreate(name, permissionWord); }

void* SMMutexOpen(const astring* name) { return OSMutexOpen(name); }

s32 SMMutexLock(void* handle, u32 timeout) { return OSMutexLock(handle, timeout); }

s32 SMMutexUnLock(void* handle) { return OSMutexUnLock(handle); }

void SMMutexDestroy(void* handle) { OSMutexDestroy(handle); }

}  // extern "C"

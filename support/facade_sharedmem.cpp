// The SM facade's shared memory calls: they forward to the OS layer
// unchanged, except that SMSharedMemCreate fills in the permission word.
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

extern "C" {

void* SMSharedMemCreate(const astring* name, u32 size) {
  return OSSharedMemCreate(name, size, name != nullptr ? OS_SYNC_PERMISSION_DEFAULT : OS_SYNC_PERMISSION_OWNER_ONLY);
}

void* SMSharedMemCreate_s(const astring* name, u32 size, u32 permissionWord) {
  return OSSharedMemCreate(name, size, permissionWord);
}

void* SMSharedMemOpen(const astring* name) { return OSSharedMemOpen(name); }

void* SMSharedMemGetAddressPtr(void* handle) { return OSSharedMemGetAddressPtr(handle); }

void SMSharedMemFree(void* handle) { OSSharedMemFree(handle); }

}  // extern "C"

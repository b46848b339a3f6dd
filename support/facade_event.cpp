// The SM facade's event calls: they forward to the OS layer unchanged, except
// that SMEventCreate fills in the permission word.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sync.h>

extern "C" {

void* SMEventCreate(const astring* name, booln manualReset, booln initialState) {
  return OSEventCreate(name, manualReset, initialState,
                       name != nullptr ? OS_SYNC_PERMISSION_DEFAULT : OS_SYNC_PERMISSION_OWNER_ONLY);
}

void* SMEventCreate_s(const astring* name, booln manualReset, booln initialState, u32 permissionWord) {
  return OSEventCreate(name, manualReset, initialState, permissionWord);
}

void* SMEventOpen(const astring* name) { return OSEventOpen(name); }

s32 SMEventSet(void* handle) { return OSEventSet(handle); }

s32 SMEventReset(void* handle) { return OSEventReset(handle); }

s32 SMEventPulse(void* handle) { return OSEventPulse(handle); }

s32 SMEventWait(void* handle, u32 timeout) { return OSEventWait(handle, timeout); }

void SMEventDestroy(void* handle) { OSEventDestroy(handle); }

}  // extern "C"

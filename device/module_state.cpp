// Questions about the module's state, and the two locks of its context record.
#include <ktrbas/device/module.h>
#include <ktrbas/support/sync.h>

namespace {

// Answers state queries from modAttachStateG and the context record pMHCDG, and works the record's
// two mutexes. Queries for the handle and the export context need an attached module as well as a
// record. The lock calls look only at the record and pass on a null lock when there is none.
constexpr u32 kWaitForever = OS_SYNC_WAIT_FOREVER;

void* context_lock() { return pMHCDG != nullptr ? pMHCDG->pContextDataLock : nullptr; }
void* driver_load_lock() { return pMHCDG != nullptr ? pMHCDG->pDriverLoadLock : nullptr; }

}  // namespace

extern "C" {

s32 GetModuleDeviceHandle(void) {
  if (IsModuleDeviceAttached() != TRUE || pMHCDG == nullptr) return -1;
  return pMHCDG->deviceHandle;
}

// TRUE in every state but attached, so it does not by itself show that a detach has begun.
booln IsModuleExiting(void) { return modAttachStateG != FERX_STATE_ATTACHED ? TRUE : FALSE; }

u32* GetModuleECI(void) {
  if (modAttachStateG != FERX_STATE_ATTACHED || pMHCDG == nullptr) return nullptr;
  return &pMHCDG->exportContext;
}

s32 ModuleContextDataLock(void) { return SMMutexLock(context_lock(), kWaitForever); }

s32 ModuleContextDataUnLock(void) { return SMMutexUnLock(context_lock()); }

s32 WDMDriverLoadLock(void) { return SMMutexLock(driver_load_lock(), kWaitForever); }

s32 WDMDriverLoadUnLock(void) { return SMMutexUnLock(driver_load_lock()); }

}  // extern "C"

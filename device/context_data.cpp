// The module context record and the module attach hooks run on it.
#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>

#include <cstring>

extern "C" {

FERXModuleContextData* pMHCDG = nullptr;
FERXModuleContextData* pCDHG = nullptr;

FERXModuleContextData* FERXContextDataAlloc(void) {
  if (pMHCDG == nullptr) {
    pMHCDG = static_cast<FERXModuleContextData*>(SMAllocMem(sizeof(FERXModuleContextData)));
    // Cleared: the device attach does not check its table requests, so a
    // table the driver never answered for must read as absent, not as
    // whatever the heap held.
    if (pMHCDG != nullptr) std::memset(pMHCDG, 0, sizeof(FERXModuleContextData));
  }
  return pMHCDG;
}

void FERXContextDataFree(FERXModuleContextData* record) {
  if (record == nullptr || record != pMHCDG) return;
  SMFreeMem(record);
  pMHCDG = nullptr;
}

// The cached processor map and the system ID byte start unknown; the device
// attach fills them.
static booln reset_cached_identity(void) {
  if (pMHCDG == nullptr) return FALSE;
  pMHCDG->cpuNumPosBitmap = 0;
  pMHCDG->hostSysInfo[0] = 0;
  return TRUE;
}

booln FERXModuleAttach(void) { return reset_cached_identity(); }

booln FERXModuleDetach(void) { return reset_cached_identity(); }

}  // extern "C"

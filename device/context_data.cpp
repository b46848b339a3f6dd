// The module context record and the module attach hooks run on it.
#include <ktrbas/device/module.h>
#include <ktrbas/support/memory.h>

extern "C" {

FERXModuleContextData* pMHCDG = nullptr;
FERXModuleContextData* pCDHG = nullptr;

FERXModuleContextData* FERXContextDataAlloc(void) {
  if (pMHCDG == nullptr) pMHCDG = static_cast<FERXModuleContextData*>(SMAllocMem(sizeof(FERXModuleContextData)));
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

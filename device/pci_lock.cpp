// The PCI configuration lock: one process-local mutex that serialises the
// configuration accesses of all threads.
#include <ktrbas/device/pci.h>
#include <ktrbas/support/sync.h>

namespace {

void* pci_config_lock = nullptr;

}  // namespace

extern "C" {

booln PCIOSAttach(void) {
  // A repeated attach keeps the lock it made.
  if (pci_config_lock == nullptr) pci_config_lock = SMMutexCreate(nullptr);
  return pci_config_lock != nullptr ? TRUE : FALSE;
}

booln PCIOSDetach(void) {
  void* lock = pci_config_lock;
  pci_config_lock = nullptr;
  if (lock != nullptr) SMMutexDestroy(lock);
  return TRUE;
}

s32 PCIConfigSpaceLock(void) { return SMMutexLock(pci_config_lock, OS_SYNC_WAIT_FOREVER); }

s32 PCIConfigSpaceUnLock(void) { return SMMutexUnLock(pci_config_lock); }

}  // extern "C"

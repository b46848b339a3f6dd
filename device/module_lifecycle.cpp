/*
 * Brings the module up on the first attach and takes it down when the last matching detach
 * arrives; calls in between change only the count. Attach builds in order: support layer, context
 * record, its two locks, then FERXModuleAttach. A failing step undoes the earlier ones and puts
 * the state back to detached.
 */
#include "device/module_lifecycle.h"

#include <ktrbas/device/module.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/sync.h>

extern "C" {
s32 modAttachStateG = FERX_STATE_DETACHED;
s32 modAttachCountG = 0;
}

namespace {

void destroy_lock(void** field) {
  if (*field != nullptr) SMMutexDestroy(*field);
  *field = nullptr;
}

// Undoes a partly made record: its locks, the record, the support layer.
booln abandon_attach(FERXModuleContextData* record) {
  destroy_lock(&record->pContextDataLock);
  destroy_lock(&record->pDriverLoadLock);
  FERXContextDataFree(record);
  KTSUPTDetach();
  modAttachStateG = FERX_STATE_DETACHED;
  return FALSE;
}

}  // namespace

namespace ktr {

booln module_attach() {
  if (modAttachStateG == FERX_STATE_ATTACHING || modAttachStateG == FERX_STATE_ATTACHED) {
    ++modAttachCountG;
    return TRUE;
  }
  modAttachStateG = FERX_STATE_ATTACHING;
  if (KTSUPTAttach() != TRUE) {
    modAttachStateG = FERX_STATE_DETACHED;
    return FALSE;
  }
  FERXModuleContextData* record = FERXContextDataAlloc();
  if (record == nullptr) {
    KTSUPTDetach();
    modAttachStateG = FERX_STATE_DETACHED;
    return FALSE;
  }
  record->deviceHandle = -1;
  // Both locks are null before the first step that can fail, since abandon_attach destroys
  // whichever is not null.
  record->pContextDataLock = nullptr;
  record->pDriverLoadLock = nullptr;
  SMGetExportContext(&record->exportContext);
  record->pContextDataLock = SMMutexCreate(nullptr);
  if (record->pContextDataLock == nullptr) return abandon_attach(record);
  record->pDriverLoadLock = SMMutexCreate(nullptr);
  if (record->pDriverLoadLock == nullptr) return abandon_attach(record);
  if (FERXModuleAttach() != TRUE) return abandon_attach(record);
  modAttachStateG = FERX_STATE_ATTACHED;
  // The record is published only after every step has succeeded, so an abandoned one is never left
  // in the global.
  pCDHG = record;
  ++modAttachCountG;
  return TRUE;
}

booln module_detach() {
  // An unload after a failed load has nothing to undo.
  if (modAttachCountG <= 0) return TRUE;
  // After two attaches the first detach takes the count from 2 to 1 and stops here; the second
  // reaches 0 and tears down.
  if (--modAttachCountG != 0) return TRUE;
  modAttachStateG = FERX_STATE_DETACHED;
  modDeviceStateG = FERX_STATE_DETACHED;
  // The device is detached while the context record and its locks still exist.
  FERXDeviceDetach();
  FERXModuleContextData* record = pMHCDG;
  if (record != nullptr) {
    record->deviceHandle = -1;
    FERXModuleDetach();
    destroy_lock(&record->pDriverLoadLock);
    destroy_lock(&record->pContextDataLock);
    FERXContextDataFree(record);
  }
  pCDHG = nullptr;
  // The support layer goes last, as it came first in attach.
  KTSUPTDetach();
  return TRUE;
}

}  // namespace ktr

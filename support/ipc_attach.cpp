// The IPC directory comes from the registration file: the suite's
// variable-data directory, with ".ipc" below it.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include "support/heap_block.h"
#include "support/ipc_names.h"
#include "support/registration_file.h"

namespace {

// In order of preference: the later key serves only when the earlier one is absent.
constexpr const char* kVarDataKeys[] = {"rovazaz.vardatapath", "ferx.vardatapath"};

}  // namespace

extern "C" {

booln SUPTIPCAttach(void) {
  ktr::HeapBlock<astring> vardatapath;
  for (const char* key : kVarDataKeys) {
    astring* value = nullptr;
    s32 status = ktr::find_registration_value(p_gZURegPathFileName, key, &value);
    // Running out of memory is not absence: falling back to the next key would
    // put this process's named objects in another directory than its peers'.
    if (status == KTR_OUT_OF_MEMORY) return FALSE;
    if (status == KTR_SUCCESS) {
      vardatapath.reset(value);
      break;
    }
  }
  if (!vardatapath) return FALSE;
  return ktr::ipc_names_set(vardatapath.get()) ? TRUE : FALSE;
}

booln OSSyncInfoAttach(void) { return SUPTIPCAttach(); }

}  // extern "C"

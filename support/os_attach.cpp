// The OS attach: the platform kind, the registration file and the file-lock table.
#include <ktrbas/support/attach.h>
#include <ktrbas/support/filelock.h>

#include "support/os_type.h"
#include "support/registration_path.h"

extern "C" {

u32 g_origECI = 0;

booln OSSuptAttach(void) {
  OSGetExportContext(&g_origECI);
  ktr::detect_os_type();
  if (GetZURegPath() != KTR_SUCCESS) ktr::use_fallback_registration_path();
  // Without a registration file the layer cannot attach.
  if (p_gZURegPathFileName == nullptr) return FALSE;
  return OSFileLockSuptAttach() == 0 ? TRUE : FALSE;
}

void OSSuptDetach(void) { OSFileLockSuptDetach(); }

}  // extern "C"

// Whether the IP support is attached: the network calls test it first.
#include <ktrbas/support/network.h>

extern "C" {

booln bGIPSuptInit = FALSE;
booln bGIPSuptInitStatus = FALSE;

s32 OSIPSuptAttach(void) { return 0; }

void OSIPSuptDetach(void) {}

booln IPSuptAttach(void) {
  if (bGIPSuptInit == TRUE) return bGIPSuptInitStatus;
  bGIPSuptInit = TRUE;
  if (OSIPSuptAttach() == 0) bGIPSuptInitStatus = TRUE;
  return bGIPSuptInitStatus;
}

void IPSuptDetach(void) {
  if (bGIPSuptInit != TRUE) return;
  bGIPSuptInit = FALSE;
  OSIPSuptDetach();
}

}  // extern "C"

// The SM facade of the plain library level.
#include <ktrbas/support/library.h>

extern "C" {

void* SMLibLoad(const astring* fileName) { return OSLibLoad(fileName); }

s32 SMLibUnLoad(void* handle) { return OSLibUnLoad(handle); }

void* SMLibLinkToExportFN(void* handle, const astring* functionName) {
  return OSLibLinkToExportFN(handle, functionName);
}

s32 SMLibUnLinkFromExportFN(void* handle, const astring* functionName) {
  return OSLibUnLinkFromExportFN(handle, functionName);
}

}  // extern "C"

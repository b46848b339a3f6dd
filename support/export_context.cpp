// The export context: a per-thread context other platforms carry through the
// facade. This platform has none, so it is always 0 and setting it does nothing.
#include <ktrbas/support/attach.h>

extern "C" {

void OSGetExportContext(u32* out) {
  if (out != nullptr) *out = 0;
}

void OSSetExportContext(u32*, u32*) {}

void OSResetExportContext(u32*) {}

}  // extern "C"

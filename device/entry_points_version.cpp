// The library's own version, which needs no device.
#include <ktrbas/device/module.h>

namespace {

constexpr u32 kMajorVersion = 9;
constexpr u32 kMinorVersion = 3;
constexpr u32 kRevision = 1;
// The interface version: major, then minor and revision as one byte (31).
constexpr u8 kInterfaceVersion[2] = {9, 31};

}  // namespace

extern "C" {

u32 KTRBASAPIGetMajorVersion(void) { return kMajorVersion; }

u32 KTRBASAPIGetMinorVersion(void) { return kMinorVersion; }

u32 KTRBASAPIGetRevision(void) { return kRevision; }

booln KTRBASAPIVersion(u8* version) {
  if (IsModuleDeviceAttached() != TRUE || version == nullptr) return FALSE;
  version[0] = kInterfaceVersion[0];
  version[1] = kInterfaceVersion[1];
  return TRUE;
}

}  // extern "C"

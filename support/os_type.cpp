// The platform kind, from the kernel's name.
#include <ktrbas/support/attach.h>

#include <strings.h>

#include <cstring>

#include "platform/host.h"
#include "support/os_type.h"

extern "C" {

u32 gOSType = KTR_OS_TYPE_LINUX;

u32 OSTypeGet(void) { return gOSType; }

s32 OSLongFileNamesEnable(void) { return 0; }

s32 OSLongFileNamesDisable(void) { return 0; }

}  // extern "C"

namespace ktr {

void detect_os_type() {
  struct utsname name;
  if (host().uname(&name) != 0) return;
  // Tested first, so a VMkernel system stays ESX even if its release contains "xen".
  if (strcasecmp(name.sysname, "VMkernel") == 0) {
    gOSType = KTR_OS_TYPE_VMWARE_ESX;
  } else if (std::strstr(name.release, "xen") != nullptr) {
    // Unlike the name test, this one is case-sensitive: "4.4-xen" matches, "4.4-Xen" does not.
    gOSType = KTR_OS_TYPE_XEN;
  }
}

}  // namespace ktr

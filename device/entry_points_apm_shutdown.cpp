// APM and shutdown entry points. The APM ones answer -1 without a device,
// the shutdown 0.
#include <ktrbas/device/apm.h>
#include <ktrbas/device/module.h>
#include <ktrbas/support/sysservices.h>

extern "C" {

s32 KTRBASAPMCommand(u8* buffer, u32 size) {
  if (IsModuleDeviceAttached() != TRUE) return -1;
  return APMCommand(buffer, size);
}

s32 KTRBASAPMWriteWDAction(u8* record) {
  if (IsModuleDeviceAttached() != TRUE) return -1;
  return APMWriteWDAction(record);
}

s32 KTRBASAPMHostControl(u8* record) {
  if (IsModuleDeviceAttached() != TRUE) return -1;
  return APMHostControl(record);
}

s32 KTRBASAPMInitializeQuery(u32* capabilities) {
  if (IsModuleDeviceAttached() != TRUE) return -1;
  return APMInitializeQuery(capabilities);
}

u32 KTRBASOSShutdown(s16 first, s16 second) {
  if (IsModuleDeviceAttached() != TRUE) return 0;
  // Both values reach the shutdown sign-extended, as callers have passed them.
  return SMOSShutdown(static_cast<u32>(static_cast<s32>(first)), static_cast<booln>(static_cast<s32>(second)));
}

}  // extern "C"

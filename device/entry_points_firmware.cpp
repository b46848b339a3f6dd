// Entry points answered from the firmware tables and the identity cached at
// the device attach.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>

extern "C" {

booln KTRBASHostInfoEx(u8* systemId, u16* twoByteId, u32* familyCode) {
  if (IsModuleDeviceAttached() != TRUE) return FALSE;
  // HostInfoEx reports success as TRUE, unlike the next three calls, where 0 means success.
  return HostInfoEx(systemId, twoByteId, familyCode) == TRUE ? TRUE : FALSE;
}

booln KTRBASHostTagControl(u32 operation, u8* buffer) {
  if (IsModuleDeviceAttached() != TRUE) return FALSE;
  // The call's 0 for success becomes TRUE; any other result becomes FALSE.
  return HostTagControl(operation, buffer) == 0 ? TRUE : FALSE;
}

booln KTRBASBIOSVersion(astring* version) {
  if (IsModuleDeviceAttached() != TRUE) return FALSE;
  return GetBIOSVersion(version) == 0 ? TRUE : FALSE;
}

booln KTRBASSMBIOSVersion(u8* major, u8* minor) {
  if (IsModuleDeviceAttached() != TRUE) return FALSE;
  return GetSMBIOSVersion(major, minor) == 0 ? TRUE : FALSE;
}

booln KTRBASSMBIOSCommand(SMBIOSCmdBlock* block) {
  // A null block is refused before the command runs.
  if (IsModuleDeviceAttached() != TRUE || block == nullptr) return FALSE;
  // The outcome stands in the block.
  SMBIOSProcessCommand(block);
  // TRUE says that the command was processed, not that it succeeded; the caller must look in the
  // block.
  return TRUE;
}

booln KTRBASGetCPUNumPosBitmap(u32* bitmap) {
  if (IsModuleDeviceAttached() != TRUE || bitmap == nullptr) return FALSE;
  GetCPUNumPosBitmap(bitmap);
  // No result of the call is looked at, so TRUE means only that both checks above passed.
  return TRUE;
}

}  // extern "C"

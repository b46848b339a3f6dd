// The host system information cached in the module context record.
#include <ktrbas/firmware/identity.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"

extern "C" {

s32 SMBIOSGetHostSysInfo(void) {
  FERXModuleContextData* record = ktr::fw::context_record();
  if (record == nullptr) return -1;
  // The cache field's own size sets the copy length, so the reply cannot spill into the fields
  // after it.
  return ktr::fw::copy_reply_to_cache(ktr::fw::sub::kHostSysInfo, record->hostSysInfo, sizeof record->hostSysInfo)
             ? 0
             : -1;
}

booln HostInfoEx(u8* systemId, u16* twoByteId, u32* familyCode) {
  FERXModuleContextData* record = ktr::fw::context_record();
  // Every check comes before the first store, so on FALSE none of the outputs has been changed.
  if (record == nullptr || systemId == nullptr || twoByteId == nullptr || familyCode == nullptr) return FALSE;
  // One locked copy supplies all three values, so they come from the same refresh.
  auto info = ktr::fw::cached_record<HostSysInfo>(record->hostSysInfo);
  *systemId = info.systemIdByte;
  *twoByteId = info.twoByteSystemId;
  *familyCode = info.familyCode;
  return TRUE;
}

}  // extern "C"

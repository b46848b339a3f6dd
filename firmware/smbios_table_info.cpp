// The SMBIOS table information cached in the module context record.
#include <ktrbas/device/module.h>
#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"
#include "firmware/structure_index.h"

namespace ktr::fw {

// The payload is taken from inside the 48-byte header, starting at byte 20, so length may be at
// most 28.
bool copy_reply_to_cache(u32 subFunction, u8* cache, u32 length) {
  FERXModuleContextData* record = context_record();
  if (record == nullptr) return false;
  StackRequest<kHeaderSize> request;
  // The request runs before the lock is taken, so the lock is held just for the copy, and a failed
  // request leaves the old cache contents standing.
  if (request.send(subFunction) != 0) return false;
  // The result is remembered so that only a lock really taken is released.
  bool locked = ModuleContextDataLock() == 0;
  std::memcpy(cache, request.bytes + request::kParameter1, length);
  if (locked) ModuleContextDataUnLock();
  return true;
}

}  // namespace ktr::fw

extern "C" {

s32 SMBIOSGetTableInfo(void) {
  FERXModuleContextData* record = ktr::fw::context_record();
  if (record == nullptr) return -1;
  // A table read again may be another table at the same place.
  ktr::fw::drop_structure_index();
  return ktr::fw::copy_reply_to_cache(ktr::fw::sub::kSmbiosTableInfo, record->smbiosTableInfo,
                                      sizeof record->smbiosTableInfo)
             ? 0
             : -1;
}

s32 GetSMBIOSVersion(u8* major, u8* minor) {
  FERXModuleContextData* record = ktr::fw::context_record();
  if (record == nullptr || major == nullptr || minor == nullptr) return -1;
  // Both numbers come from one copy of the cached record; no request is sent here.
  auto info = ktr::fw::cached_record<SMBIOSTableInfo>(record->smbiosTableInfo);
  *major = info.majorVersion;
  *minor = info.minorVersion;
  return 0;
}

}  // extern "C"

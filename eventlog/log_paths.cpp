// Where the logs live: "<log directory of the instrumentation>/log/<file>",
// and the one backup name of a log.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/installpath.h>

#include <cstdio>
#include <cstring>

#include "eventlog/log_limits.h"

namespace {

constexpr char kTextLogName[] = "ktsys32.log";
constexpr char kXmlLogName[] = "ktsys32.xml";
// The install path leaves room for "/log/" and the file name in 256 bytes.
constexpr u32 kInstallPathRoom = 239;

}  // namespace

extern "C" {

s32 ForceXMLLogExists(const astring*, u32, const astring*, const astring*) { return KTR_SUCCESS; }

s32 GetSMLogPathFileName(u8 selection, astring* buffer, u32* size) {
  if (selection == 0) return KTR_INVALID_PARAMETER;
  if ((selection & KTR_LOG_SELECT_SYSLOG) != 0) return KTR_NOT_SUPPORTED;
  if (size == nullptr) return KTR_BAD_ARGUMENT;
  // The size is checked before the buffer, so a caller can pass a null buffer with size 0 to learn
  // the room needed. The minimum is fixed, whatever the length of the actual path.
  if (*size < ktr::kLogPathMax) {
    *size = ktr::kLogPathMax;
    return KTR_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return KTR_BAD_ARGUMENT;
  char install[kInstallPathRoom];
  u32 installSize = sizeof install;
  s32 status = SUPTMiscGetPathByProductIDandType(KTR_PRODUCT_INSTRUMENTATION, KTR_PATH_TYPE_LOG, install,
                                                 &installSize);
  if (status != KTR_SUCCESS) return status;

  const char* name = nullptr;
  if ((selection & KTR_LOG_SELECT_TEXT) != 0) name = kTextLogName;
  // Tested after the text bit, so XML wins when both are set.
  if ((selection & KTR_LOG_SELECT_XML) != 0) name = kXmlLogName;
  if (name == nullptr) return KTR_SUCCESS;
  int length = std::snprintf(buffer, *size, "%s/log/%s", install, name);
  // snprintf returns the length the whole path needs, so a value of *size or more means it was
  // cut.
  if (length < 0 || static_cast<u32>(length) >= *size) return KTR_BUFFER_TOO_SMALL;
  *size = static_cast<u32>(length) + 1;
  // Comparing pointers is enough, because name can only be one of the two arrays above.
  if (name == kXmlLogName) ForceXMLLogExists(buffer, 1, UTF8defaultUserInfo_en_US, UTF8defaultSource_en_US);
  return KTR_SUCCESS;
}

s32 GetBackupXMLLogPathFileName(const astring* path, astring* buffer, u32* size) {
  if (path == nullptr || size == nullptr) return KTR_BAD_ARGUMENT;
  const u32 needed = static_cast<u32>(std::strlen(path)) + 1;
  // The count includes the terminator, so this refuses paths of fewer than two characters.
  if (needed < 3) return KTR_BAD_ARGUMENT;
  if (needed > *size || buffer == nullptr) {
    *size = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, path, needed);
  // This is the last character before the terminator, so the backup name is as long as the log's:
  // ktsys32.log becomes ktsys32.lo_ and ktsys32.xml becomes ktsys32.xm_.
  buffer[needed - 2] = '_';
  *size = needed;
  return KTR_SUCCESS;
}

s32 GetBackupSMLogPathFileName(u8 selection, astring* buffer, u32* size) {
  // Exactly the minimum size that GetSMLogPathFileName accepts.
  char log[ktr::kLogPathMax];
  u32 logSize = sizeof log;
  s32 status = GetSMLogPathFileName(selection, log, &logSize);
  if (status != KTR_SUCCESS) return status;
  return GetBackupXMLLogPathFileName(log, buffer, size);
}

}  // extern "C"

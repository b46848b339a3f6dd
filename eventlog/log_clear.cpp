/*
 * Picks the mode for a log write and restarts a log through the caller's append function.
 */
#include "eventlog/log_clear.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/ini/writer.h>

#include "eventlog/log_limits.h"

namespace ktr {

u32 log_file_mode(const char* path, s64 mode) {
  if (mode != kModeFromFile) return static_cast<u32>(mode);
  return GetFilePermissions(path, kLogDefaultMode, kKeepStickyBit);
}

s32 clear_log(const char* path, const LogEvent& cleared, LogAppend append) {
  if (path == nullptr) return KTR_INVALID_PARAMETER;
  // Read before the deletion: afterwards the old file's permissions are gone and the default would
  // be used.
  const u32 mode = log_file_mode(path, kModeFromFile);
  s32 status = DeleteLogFile(path);
  if (status != KTR_SUCCESS) return status;
  return append(path, cleared, gSMLogMaxSizeMin, mode);
}

}  // namespace ktr

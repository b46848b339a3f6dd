// Rotation to the single backup, and removal of a log, each under the log's
// file lock.
#include "eventlog/log_rotation.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/ini/writer.h>

#include <cstdio>

#include "config/ini_path_lock.h"
#include "eventlog/log_file_lock.h"
#include "eventlog/log_limits.h"
#include "eventlog/log_tail_mend.h"
#include "support/heap_block.h"

namespace ktr {

bool log_is_full(const char* path, u32 maxSize, u32 toAdd) {
  u32 size = 0;
  return GetSizeOfFile(path, &size) == KTR_SUCCESS && static_cast<u64>(size) + toAdd >= maxSize;
}

s32 move_log_to_backup(const char* path) {
  HeapBlock<char> backup;
  if (!backup.allocate(kLogPathMax)) return KTR_OUT_OF_MEMORY;
  u32 size = kLogPathMax;
  s32 status = GetBackupXMLLogPathFileName(path, backup.get(), &size);
  if (status != KTR_SUCCESS) return status;
  mend_log_tail(path);
  // The rename replaces an older backup in one step, and only when there is
  // a log to take its place: a failed rotation never costs the backup.
  return std::rename(path, backup.get()) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

}  // namespace ktr

extern "C" {

void CheckBackupLogFile(const astring* path, u32 maxSize, u32 toAdd, booln* rotated) {
  if (rotated != nullptr) *rotated = FALSE;
  // The unlocked look spares the lock on almost every call.
  if (path == nullptr || !ktr::log_is_full(path, maxSize, toAdd)) return;
  ktr::ini::PathLock lock;
  if (ktr::lock_log_file(lock, path) != KTR_SUCCESS) return;
  // Another writer may have rotated the log meanwhile: its fresh log stays,
  // and so does the backup holding the old one.
  if (!ktr::log_is_full(path, maxSize, toAdd)) return;
  if (ktr::move_log_to_backup(path) == KTR_SUCCESS && rotated != nullptr) *rotated = TRUE;
}

s32 BackupLogFile(const astring* path) {
  if (path == nullptr) return KTR_BAD_ARGUMENT;
  ktr::ini::PathLock lock;
  s32 status = ktr::lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  return ktr::move_log_to_backup(path);
}

s32 DeleteLogFile(const astring* path) {
  if (path == nullptr) return KTR_BAD_ARGUMENT;
  ktr::ini::PathLock lock;
  s32 status = ktr::lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  return DelFile(path);
}

}  // extern "C"

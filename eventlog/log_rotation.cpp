// Rotation to the single backup, and removal of a log, each under the log's
// file lock.
#include "eventlog/log_rotation.h"

#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/ini/writer.h>

#include <cstdio>

#include "config/ini_path_lock.h"
#include "eventlog/log_file_lock.h"
#include "eventlog/log_limits.h"
#include "support/heap_block.h"

namespace {

bool is_full(const char* path, u32 maxSize, u32 toAdd) {
  u32 size = 0;
  return ktr::log_file_size(path, &size) && static_cast<u64>(size) + toAdd >= maxSize;
}

// Replaces the backup by the log; the caller holds the log's lock. The
// rename replaces an older backup in one step, and only when there is a log
// to take its place: a failed rotation never costs the backup.
s32 move_to_backup(const char* path, const char* backup) {
  return std::rename(path, backup) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

// Rotates under the lock; with a limit (maxSize != 0) only when the log is
// still full once the lock is held.
s32 backup_log(const char* path, u32 maxSize, u32 toAdd, bool* rotated) {
  *rotated = false;
  ktr::HeapBlock<char> backup;
  if (!backup.allocate(ktr::kLogPathMax)) return KTR_OUT_OF_MEMORY;
  u32 size = ktr::kLogPathMax;
  s32 status = GetBackupXMLLogPathFileName(path, backup.get(), &size);
  if (status != KTR_SUCCESS) return status;
  ktr::ini::PathLock lock;
  status = ktr::lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  if (maxSize != 0 && !is_full(path, maxSize, toAdd)) return KTR_SUCCESS;
  status = move_to_backup(path, backup.get());
  *rotated = status == KTR_SUCCESS;
  return status;
}

}  // namespace

namespace ktr {

bool log_file_size(const char* path, u32* size) { return GetSizeOfFile(path, size) == KTR_SUCCESS; }

bool rotate_log_if_full(const char* path, u32 maxSize, u32 toAdd) {
  // The unlocked look spares the lock on almost every append.
  if (!is_full(path, maxSize, toAdd)) return false;
  bool rotated = false;
  backup_log(path, maxSize == 0 ? 1 : maxSize, toAdd, &rotated);
  return rotated;
}

}  // namespace ktr

extern "C" {

void CheckBackupLogFile(const astring* path, u32 maxSize, u32 toAdd, booln* rotated) {
  if (rotated != nullptr) *rotated = FALSE;
  if (path == nullptr) return;
  if (ktr::rotate_log_if_full(path, maxSize, toAdd) && rotated != nullptr) *rotated = TRUE;
}

s32 BackupLogFile(const astring* path) {
  if (path == nullptr) return KTR_BAD_ARGUMENT;
  bool rotated = false;
  return backup_log(path, 0, 0, &rotated);
}

s32 DeleteLogFile(const astring* path) {
  if (path == nullptr) return KTR_BAD_ARGUMENT;
  ktr::ini::PathLock lock;
  s32 status = ktr::lock_log_file(lock, path);
  if (status != KTR_SUCCESS) return status;
  return DelFile(path);
}

}  // extern "C"

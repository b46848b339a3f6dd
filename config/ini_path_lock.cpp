/*
 * Wraps a file lock handle so that a lock taken by acquire() is given back by release() or the
 * destructor.
 */
#include "config/ini_path_lock.h"

#include <ktrbas/support/filelock.h>

namespace ktr::ini {

s32 PathLock::acquire(const char* path, u32 mode, booln wait) {
  // A lock still held from an earlier call is given up first, so its handle is not lost.
  release();
  handle_ = SUPTMiscFileLockCreate(path);
  if (handle_ == nullptr) return KTR_OUT_OF_MEMORY;
  s32 status = SUPTMiscFileLock(handle_, mode, wait == TRUE ? TRUE : FALSE);
  if (status != KTR_SUCCESS) {
    SUPTMiscFileLockDestroy(handle_);
    handle_ = nullptr;
    return status;
  }
  held_ = true;
  return KTR_SUCCESS;
}

void PathLock::release() {
  if (handle_ == nullptr) return;
  if (held_) SUPTMiscFileUnLock(handle_);
  SUPTMiscFileLockDestroy(handle_);
  handle_ = nullptr;
  held_ = false;
}

}  // namespace ktr::ini

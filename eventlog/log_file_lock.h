// The cross-process lock of one log file, held exclusively for one step.
#pragma once

#include <ktrbas/types.h>

#include "config/ini_path_lock.h"

namespace ktr {

// Takes the exclusive lock of path, waiting without limit: 0, 272 when the
// lock cannot be made, otherwise the lock's status.
inline s32 lock_log_file(ini::PathLock& lock, const char* path) {
  return lock.acquire(path, ini::kLockExclusive, TRUE);
}

}  // namespace ktr

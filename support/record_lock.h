// Whole-file record locks (fcntl) on the layer's mutex and lock files. Record
// locks belong to the process: they exclude other processes only, and closing
// any descriptor of the file drops the process's locks on it.
#pragma once

#include <ktrbas/types.h>

#include "support/poll_wait.h"

namespace ktr {

enum class RecordLockResult { kLocked, kTimedOut, kBadDescriptor, kFailed };

// Locks the whole file, shared (F_RDLCK) or exclusive (F_WRLCK). A timeout of
// 0xFFFFFFFF blocks; otherwise a lock held elsewhere is retried with the
// polling wait until it runs out. Interrupted calls and reported deadlocks are
// retried at once.
RecordLockResult lock_whole_file(int fd, short type, u32 timeout, PollingWait& wait);

// Unlocks the whole file, retrying while interrupted; true on success.
bool unlock_whole_file(int fd);

}  // namespace ktr

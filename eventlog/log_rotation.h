// Moving a full log to its backup name.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// True when the log exists and adding toAdd bytes would bring it to maxSize
// or beyond.
bool log_is_full(const char* path, u32 maxSize, u32 toAdd);

// Replaces the log's backup by the log. The caller holds the log's lock.
// 0; -1 the rename failed; 272; the backup name's status.
s32 move_log_to_backup(const char* path);

}  // namespace ktr

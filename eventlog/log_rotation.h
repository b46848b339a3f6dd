// Moving a full log to its backup name.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// The log's size, or false when it cannot be had (no file, for one).
bool log_file_size(const char* path, u32* size);

// Rotates path when adding toAdd bytes would bring it to maxSize or beyond.
// The size is checked again under the log's lock, so a writer that saw a full
// log which another writer has rotated in the meantime leaves the fresh log
// and its backup alone. True when this call rotated.
bool rotate_log_if_full(const char* path, u32 maxSize, u32 toAdd);

}  // namespace ktr

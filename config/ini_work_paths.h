// The directory of an INI path, where its temporary file is made.
#pragma once

#include <cstddef>

#include <ktrbas/types.h>

namespace ktr::ini {

// Bytes of each work buffer (directory, temporary path, temporary name) of a
// write to a path of pathLength bytes.
u32 work_buffer_size(size_t pathLength);

// Writes the directory part of path into directory (work_buffer_size bytes):
// the bytes before its last "/", "." without one, "/" for a file at the root.
// false for a path ending in "/".
bool split_directory(const char* path, char* directory);

}  // namespace ktr::ini

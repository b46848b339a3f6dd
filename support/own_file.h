// Opening the layer's own files in the shared IPC directory: never through a
// planted link, never inherited by a child a service execs, and a file made
// here gets exactly the mode asked for whatever the process's umask.
#pragma once

#include <sys/types.h>

namespace ktr {

// Opens path with access (O_RDONLY or O_WRONLY). With create, a missing file
// is made with mode, set on the descriptor. The descriptor, or -1 with errno.
// *created (may be null) tells whether this call made the file.
int open_own_file(const char* path, int access, bool create, mode_t mode, bool* created);

}  // namespace ktr

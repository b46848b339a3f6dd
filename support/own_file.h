// Opening the layer's own files in the shared IPC directory (lock and mutex
// files): never through a planted link, hard link or FIFO, never inherited
// by a child a service execs, and a file made here gets exactly the mode
// asked for whatever the process's umask. The suite's accounts share these
// files, so an existing one may belong to any of them.
#pragma once

#include <sys/types.h>

namespace ktr {

// Opens path with access (O_RDONLY or O_WRONLY). With create, a missing file
// is made with mode, set on the descriptor. The descriptor, or -1 with errno
// (EPERM for a name that is not a regular file with one link, ELOOP for a
// link). *created (may be null) tells whether this call made the file.
int open_own_file(const char* path, int access, bool create, mode_t mode, bool* created);

}  // namespace ktr

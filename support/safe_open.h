// Opening the files the library writes into or locks, in folders that other
// accounts may write too (the IPC directory, a group-writable configuration
// folder, the log folder): a name planted there, whether a symbolic link, a
// hard link to another file or a FIFO, must neither redirect nor block a
// process that runs as root. Every such file is opened here and checked on
// its open descriptor before anything is written to it or its mode is set.
#pragma once

#include <sys/types.h>

namespace ktr {

// What the open file must be.
enum class FileCheck {
  kOwnWrite,    // written into: a regular file with one link, owned by the process's user or root
  kSharedLock,  // a lock or mutex file, shared by the suite's accounts: regular, one link, any owner
  kRead,        // only read: a regular file
};

// What a symbolic link at the path's last name means.
enum class FinalLink {
  kRefuse,      // the library's own names: a link there was planted
  kRootOrSelf,  // a caller's path: followed when root or the process's user made the link
  kFollow,      // followed (files that are only read)
};

struct SafeOpen {
  int flags;  // O_RDONLY, O_WRONLY or O_RDWR, O_APPEND; with O_CREAT a missing file is made exclusively
  mode_t mode;  // of a file made here (the creation mask applies)
  FileCheck check;
  FinalLink link;
};

// The descriptor (close-on-exec, blocking), or -1 with errno: the open's own,
// or ELOOP for a link refused, EPERM for a file that fails the check (EACCES
// is left to a refused access, which callers report apart). *created (may be
// null) tells whether this call made the file; a file made here is not
// checked further, being the process's own.
int open_checked(const char* path, const SafeOpen& how, bool* created);

// Whether the open file passes check; errno EPERM when it does not.
bool passes_check(int fd, FileCheck check);

// Whether uid is root or the process's effective user.
bool is_root_or_self(uid_t uid);

}  // namespace ktr

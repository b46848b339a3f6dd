#include "support/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "support/safe_open.h"

namespace ktr {

int open_own_file(const char* path, int access, bool create, mode_t mode, bool* created) {
  bool made = false;
  const SafeOpen how = {access | (create ? O_CREAT : 0), mode, FileCheck::kSharedLock, FinalLink::kRefuse};
  int fd = open_checked(path, how, &made);
  // Only the file made here gets its mode; an existing one keeps its own.
  if (fd >= 0 && made) ::fchmod(fd, mode);
  if (created != nullptr) *created = made;
  return fd;
}

}  // namespace ktr

// Permission mirroring: whoever may read the protected file may also open its
// lock file for a shared lock, and whoever may write it, for an exclusive one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ktrbas/support/filelock.h>

#include "support/file_lock_record.h"
#include "support/own_file.h"

namespace ktr {

namespace {

constexpr mode_t kReadWriteBits = 0666;
constexpr mode_t kMissingFileMode = 0644;

// The protected file's read and write bits, as the INI writer keeps them.
mode_t protected_file_mode(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return kMissingFileMode;
  return st.st_mode & kReadWriteBits;
}

}  // namespace

s32 mirror_permissions(const char* protectedPath, int lockFd) {
  struct stat lockStat;
  if (::fstat(lockFd, &lockStat) != 0) return KTR_FAILED;
  mode_t wanted = protected_file_mode(protectedPath);
  if ((lockStat.st_mode & kReadWriteBits) == wanted) return KTR_SUCCESS;
  // Another account's lock file keeps its mode, as it would for a process
  // that is not root: a root process changes only the modes of its own.
  if (lockStat.st_uid != ::geteuid()) return KTR_FAILED;
  return ::fchmod(lockFd, wanted) == 0 ? KTR_SUCCESS : KTR_FAILED;
}

}  // namespace ktr

extern "C" {

s32 OSFileLockCheckFilePerm(void* record) {
  ktr::FileLockRecord* lock = ktr::file_lock_record(record);
  if (lock == nullptr) return KTR_BAD_ARGUMENT;
  // While the lock is held its descriptor serves; a second descriptor closed
  // here would drop the process's record lock on the file.
  if (lock->fd != -1) return ktr::mirror_permissions(lock->pLockName, lock->fd);
  int fd = ktr::open_own_file(lock->header.pName, O_RDONLY, false, 0, nullptr);
  if (fd < 0) return KTR_FAILED;
  s32 status = ktr::mirror_permissions(lock->pLockName, fd);
  ::close(fd);
  return status;
}

}  // extern "C"

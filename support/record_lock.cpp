/*
 * Takes and drops fcntl locks over a whole file by repeating the call until it succeeds, fails for
 * good or, when locking, runs out of polling time.
 */
#include "support/record_lock.h"

#include <fcntl.h>

#include <cerrno>

#include <ktrbas/support/sync.h>

namespace ktr {

namespace {

struct flock whole_file(short type) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;  // to the end, however the file grows
  return region;
}

}  // namespace

RecordLockResult lock_whole_file(int fd, short type, u32 timeout, PollingWait& wait) {
  // The timeout only picks the command; the limit itself is kept in wait, which the caller may
  // already have partly spent.
  const int command = timeout == OS_SYNC_WAIT_FOREVER ? F_SETLKW : F_SETLK;
  for (;;) {
    struct flock region = whole_file(type);
    if (::fcntl(fd, command, &region) == 0) return RecordLockResult::kLocked;
    switch (errno) {
      case EINTR:
      case EDEADLK:
        // Uses none of the polling time, unlike a lock held elsewhere.
        continue;
      case EBADF:
        return RecordLockResult::kBadDescriptor;
      case EAGAIN:
      case EACCES:
        if (wait.sleep_once()) continue;
        return RecordLockResult::kTimedOut;
      default:
        return RecordLockResult::kFailed;
    }
  }
}

bool unlock_whole_file(int fd) {
  for (;;) {
    struct flock region = whole_file(F_UNLCK);
    if (::fcntl(fd, F_SETLKW, &region) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace ktr

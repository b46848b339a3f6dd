/*
 * Carries a signal as one byte through a pipe, whose ends both processes share after a fork.
 */
#include "testkit/sync_signal.h"

#include <grp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ktr::testkit {

SyncSignal::SyncSignal() {
  if (::pipe(fds_) != 0) std::abort();
}

SyncSignal::~SyncSignal() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void SyncSignal::notify() {
  char byte = 1;
  while (::write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

bool SyncSignal::wait(int timeout_ms) {
  struct pollfd p = {fds_[0], POLLIN, 0};
  int ready;
  // An interrupted poll starts again with the full timeout, so signals can lengthen the wait.
  while ((ready = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  char byte;
  // Consumes one byte, so each notify() satisfies one wait().
  return ::read(fds_[0], &byte, 1) == 1;
}

bool become_nobody() {
  constexpr gid_t kNobodyGroup = 65534;
  constexpr uid_t kNobody = 65534;
  // Groups go first: once setuid succeeds, the process may no longer change them.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGroup) == 0 && ::setuid(kNobody) == 0;
}

}  // namespace ktr::testkit

// A one-way signal between a parent and a forked child (a pipe): one side
// notifies, the other waits for it. Made before the fork.
#pragma once

namespace ktr::testkit {

class SyncSignal {
 public:
  SyncSignal();
  ~SyncSignal();
  SyncSignal(const SyncSignal&) = delete;
  SyncSignal& operator=(const SyncSignal&) = delete;

  void notify();
  // True once notified; false when the other side closed without notifying
  // or timeout_ms passed. The default is long: a notification comes at once
  // when all is well, and a loaded machine may hold a child back for seconds.
  bool wait(int timeout_ms = 60000);

 private:
  int fds_[2];
};

// Drops the process's root rights to those of "nobody" (for tests of access
// rights); false when that is not possible. Meant for forked children.
bool become_nobody();

}  // namespace ktr::testkit

// Signals that keep interrupting a waiting thread, to show that its waits
// still end on time.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace ktr::testkit {

// While alive, sends SIGUSR1 to the thread that made it every interval_ms.
// The handler is installed without SA_RESTART, so blocking calls of that
// thread return EINTR.
class IpcSignalStorm {
 public:
  explicit IpcSignalStorm(int interval_ms = 20);
  ~IpcSignalStorm();
  IpcSignalStorm(const IpcSignalStorm&) = delete;
  IpcSignalStorm& operator=(const IpcSignalStorm&) = delete;

  // Signals handled so far.
  static int delivered();

 private:
  struct sigaction saved_{};
  pthread_t target_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

}  // namespace ktr::testkit

/*
 * A helper thread sends SIGUSR1 to the constructing thread at a fixed interval, and the handler
 * counts arrivals in a counter shared by the whole process.
 */
#include "testkit/ipc_signals.h"

#include <chrono>

namespace ktr::testkit {

namespace {

std::atomic<int> handled{0};

void on_signal(int) { handled.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

IpcSignalStorm::IpcSignalStorm(int interval_ms) : target_(::pthread_self()) {
  handled = 0;
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGUSR1, &action, &saved_);
  sender_ = std::thread([this, interval_ms] {
    while (!stop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
      ::pthread_kill(target_, SIGUSR1);
    }
  });
}

IpcSignalStorm::~IpcSignalStorm() {
  stop_ = true;
  // Joined before the old handler returns, since a late SIGUSR1 under the default action would end
  // the process.
  sender_.join();
  ::sigaction(SIGUSR1, &saved_, nullptr);
}

int IpcSignalStorm::delivered() { return handled.load(); }

}  // namespace ktr::testkit

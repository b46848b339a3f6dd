// Runs test code in a forked child process, for checks across real processes.
#pragma once

#include <sys/types.h>

#include <functional>

namespace ktr::testkit {

// A forked child running body(); its exit code is body's result.
class ChildProcess {
 public:
  explicit ChildProcess(std::function<int()> body);
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the child; its exit code, or 128 + signal when a signal ended it.
  int wait();
  void kill(int signal);

 private:
  pid_t pid_;
  bool reaped_ = false;
  int status_ = -1;
};

// Forks, runs body in the child and waits: the child's exit code as above.
int run_in_child(const std::function<int()>& body);

// For a child that ends holding a handle, as a process may: the block stays
// reachable until the child exits, so that a leak check of the child does not
// count what the process still held as lost. Returns block.
void keep_block_until_exit(const void* block);
template <typename T>
T* keep_until_exit(T* block) {
  keep_block_until_exit(block);
  return block;
}

}  // namespace ktr::testkit

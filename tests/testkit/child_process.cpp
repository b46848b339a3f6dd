/*
 * Forks a child to run a function and turns the way it ends into a number. wait() reaps the child
 * once and keeps the status, so later calls return the same value; the destructor kills and reaps
 * a child that was not waited for.
 */
#include "testkit/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ktr::testkit {

ChildProcess::ChildProcess(std::function<int()> body) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // _exit: the child must not run the parent's test framework teardown.
    ::_exit(body());
  }
  if (pid_ < 0) std::abort();
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int ChildProcess::wait() {
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // SIGKILL is 9, so a killed child gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return status_;
}

void ChildProcess::kill(int signal) {
  // Once the child is reaped, the system may give its pid to another process.
  if (!reaped_) ::kill(pid_, signal);
}

int run_in_child(const std::function<int()>& body) {
  ChildProcess child(body);
  return child.wait();
}

void keep_block_until_exit(const void* block) {
  // Never freed: the child ends with it.
  static auto* kept = new std::vector<const void*>;
  if (block != nullptr) kept->push_back(block);
}

}  // namespace ktr::testkit

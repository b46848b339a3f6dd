/*
 * Starts the running test again in a child process, whose loader reads a new LD_LIBRARY_PATH. The
 * parent forks, runs its own executable with a filter for just this test, and turns the way the
 * child ended into one number. A marker variable in the child's environment lets the test take its
 * other branch there.
 */
#include "testkit/devframe_rerun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ktr::testkit {

namespace {
constexpr const char* kMarker = "KTR_RERUN";
constexpr const char* kExtra = "KTR_RERUN_EXTRA";
}  // namespace

bool in_rerun() { return std::getenv(kMarker) != nullptr; }

std::string rerun_extra() {
  const char* extra = std::getenv(kExtra);
  return extra != nullptr ? extra : "";
}

int rerun_with_library_path(const std::string& folder, const std::string& extra) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // The executable's own path, read before the fork: under valgrind,
  // /proc/self/exe names the right program when read but not when run.
  char self[4096];
  // readlink adds no terminating NUL, so one byte is held back for it.
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
    ::setenv(kMarker, "1", 1);
    ::setenv(kExtra, extra.c_str(), 1);
    const char* argv[] = {"test_device", filter.c_str(), nullptr};
    ::execv(self, const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed by signal 11 gives 139; a failed exec gives 127.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace ktr::testkit

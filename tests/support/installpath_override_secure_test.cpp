// The install-path overrides come from the environment; a set-group-ID (or
// set-user-ID) process must not take them from whoever started it. The test
// runs a set-group-ID copy of this executable, in which the probe below
// reports what it saw.
#include <ktrbas/support/installpath.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "testkit/suptframe_registration.h"

namespace {

// Carries the path of the report file from the parent test to the probe in the child. An ordinary
// run leaves it unset, and the probe skips itself.
constexpr const char* kProbeVariable = "KTRBAS_SUPTFRAME_SECURE_PROBE";

std::string install_path_of_rovazaz(ktr::testkit::RegistrationRoot& root, const std::string& registered,
                                    const std::string& overriding) {
  root.use_registration("rovazaz.installpath=" + registered + "\n");
  setenv("rovazazinstallpath", overriding.c_str(), 1);
  std::string result = "<none>";
  if (InstallPathCacheAttach()) {
    char path[256];
    u32 size = sizeof path;
    if (SUPTMiscGetPathByProductIDandType(45, 2, path, &size) == 0) result = path;
    InstallPathCacheDetach();
  }
  unsetenv("rovazazinstallpath");
  return result;
}

// Runs only inside the set-group-ID copy; writes what it found to the file
// the variable names.
TEST(InstallPathOverrideProbe, InASetIDProcess) {
  const char* report = getenv(kProbeVariable);
  if (report == nullptr) GTEST_SKIP() << "runs only inside InstallPathOverride.IgnoredInASetIDProcess";
  ktr::testkit::RegistrationRoot root;
  std::string registered = root.make_directory("registered");
  std::string overriding = root.make_directory("override");
  std::string found = install_path_of_rovazaz(root, registered, overriding);
  // AT_SECURE is nonzero when the kernel started the program in secure mode, as it does when a
  // set-ID bit changes its identity. Reporting it beside the path shows whether the copy really
  // ran that way.
  std::ofstream(report) << (getauxval(AT_SECURE) ? "secure " : "not-secure ")
                        << (found == registered ? "registered" : found == overriding ? "override" : found);
}

TEST(InstallPathOverride, HonouredInAnOrdinaryProcess) {
  ktr::testkit::RegistrationRoot root;
  std::string registered = root.make_directory("registered");
  std::string overriding = root.make_directory("override");
  EXPECT_EQ(install_path_of_rovazaz(root, registered, overriding), overriding);
}

TEST(InstallPathOverride, IgnoredInASetIDProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "making a set-group-ID copy needs root";
  ktr::testkit::TempDir dir;
  std::string copy = dir.file("setgid-copy");
  {
    // The inner scope closes the output before the exec: Linux refuses to execute a file that is
    // still open for writing.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // The owner is changed before the mode because chown clears the set-group-ID bit of an
  // executable.
  ASSERT_EQ(chown(copy.c_str(), 0, 65534), 0);
  ASSERT_EQ(chmod(copy.c_str(), 02755), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string report = dir.file("report");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The variable is set after the fork, so the parent's environment stays as it was. _exit is
  // reached only if the exec fails; it skips the exit handlers inherited from the parent, and 127
  // then fails the status check below.
  if (child == 0) {
    setenv(kProbeVariable, report.c_str(), 1);
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=InstallPathOverrideProbe.InASetIDProcess", nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ktr::testkit::read_file(report), "secure registered");
}

}  // namespace

// The real machine behind host(): a few real calls, and switching hosts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host.h"
#include "sim/sim_host.h"
#include "testkit/child_process.h"
#include "testkit/temp_dir.h"

namespace {

TEST(LinuxHost, UnameAndPageSizeAreTheKernels) {
  struct utsname mine, real;
  ASSERT_EQ(ktr::linux_host().uname(&mine), 0);
  ASSERT_EQ(::uname(&real), 0);
  EXPECT_STREQ(mine.sysname, real.sysname);
  EXPECT_STREQ(mine.release, real.release);
  EXPECT_EQ(ktr::linux_host().page_size(), ::sysconf(_SC_PAGESIZE));
  // sysconf reports an error as -1, so equality alone would also pass if both sides had failed.
  EXPECT_GT(ktr::linux_host().page_size(), 0);
}

TEST(LinuxHost, ReadsAProcFile) {
  ktr::Host& machine = ktr::linux_host();
  int fd = machine.open("/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  char text[256] = {};
  // Reading one byte less than the zeroed array holds keeps the text terminated.
  ssize_t got = machine.read(fd, text, sizeof text - 1);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::strncmp(text, "Name:", 5), 0);
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_SET), 0);
  char again[5];
  EXPECT_EQ(machine.pread(fd, again, 5, 0), 5);
  // The five bytes have no terminator, so the length must be given.
  EXPECT_EQ(std::string(again, 5), "Name:");
  EXPECT_EQ(machine.close(fd), 0);
  struct stat st;
  // /proc/self is a symbolic link; stat follows it, which is why a directory is expected.
  EXPECT_EQ(machine.stat("/proc/self", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(machine.open("/proc/self/no-such-file", O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(LinuxHost, LockfLocksAreSeenByAnotherProcess) {
  ktr::testkit::TempDir dir;
  std::string path = dir.write("locked", "data");
  ktr::Host& machine = ktr::linux_host();
  int fd = machine.open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(machine.lockf(fd, F_TLOCK, 0), 0);
  // These locks belong to a process, so a second descriptor in this one would not be refused. The
  // child returns a different number for each failed step, and 0 means the lock was seen both
  // ways.
  int child = ktr::testkit::run_in_child([&] {
    int own = ktr::linux_host().open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (own < 0) return 1;
    if (ktr::linux_host().lockf(own, F_TLOCK, 0) != -1) return 2;
    // Start and length stay 0, which covers the whole file.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (ktr::linux_host().fcntl_lock(own, F_GETLK, &probe) != 0) return 3;
    // F_GETLK overwrites the type: F_UNLCK if the lock could be placed, otherwise the type of the
    // lock in the way.
    return probe.l_type == F_WRLCK ? 0 : 4;
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(machine.lockf(fd, F_ULOCK, 0), 0);
  EXPECT_EQ(machine.close(fd), 0);
}

TEST(LinuxHost, SetHostSwitchesAndRestores) {
  // Needs the default host in place, so a test that installs another must restore it before it
  // ends.
  EXPECT_EQ(&ktr::host(), &ktr::linux_host());
  ktr::sim::SimHost machine;
  machine.kernel().sysname = "VMkernel";
  ktr::set_host(&machine);
  EXPECT_EQ(&ktr::host(), &machine);
  struct utsname name;
  ASSERT_EQ(ktr::host().uname(&name), 0);
  EXPECT_STREQ(name.sysname, "VMkernel");
  // Null brings back the real host. It must happen before machine goes out of scope, or host()
  // would refer to a destroyed object.
  ktr::set_host(nullptr);
  EXPECT_EQ(&ktr::host(), &ktr::linux_host());
  ASSERT_EQ(ktr::host().uname(&name), 0);
  EXPECT_STRNE(name.sysname, "VMkernel");
}

}  // namespace

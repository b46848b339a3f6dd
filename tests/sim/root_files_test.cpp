// Fixed system paths served as real files from a temporary root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/sim_host.h"
#include "testkit/child_process.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::sim::SimHost;
using ktr::testkit::TempDir;

class SimRootFiles : public ::testing::Test {
 protected:
  // The root is set before a test body runs, so the tests can write files into the folder and open
  // them by their fixed paths straight away.
  SimRootFiles() { machine.files().set_root(root.path()); }
  // Declared before machine, so it is built first and destroyed last: the machine never outlives
  // its root.
  TempDir root;
  SimHost machine;
};

TEST_F(SimRootFiles, AFixedPathIsTheFileUnderTheRoot) {
  root.write("etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
  root.write("etc/cim/quon/kivcli/zureg.cfg", "[Instrumentation]\n");
  int fd = machine.open("/etc/zureg.ini", O_RDONLY | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  char text[64] = {};
  // The text with its newline is 19 bytes. Reading one byte less than the zeroed buffer holds
  // keeps a terminator for the string comparison.
  EXPECT_EQ(machine.read(fd, text, sizeof text - 1), 19);
  EXPECT_STREQ(text, "x=/opt/p/zureg.cfg\n");
  EXPECT_EQ(machine.close(fd), 0);
  struct stat st;
  // The doubled slash still finds the file, whose 18 bytes are the bracketed word and its newline.
  ASSERT_EQ(machine.stat("/etc/cim/quon/kivcli//zureg.cfg", &st), 0);
  EXPECT_EQ(st.st_size, 18);
  EXPECT_EQ(machine.stat("/usr/lib/ext/quon/zureg.cfg", &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(machine.open_descriptors(), 0u);  // real files take no simulated descriptor
}

TEST_F(SimRootFiles, OwnersAndModesSetForAPathShowInStatAndFstat) {
  // A test shows a file of another account, or a group-writable one, without
  // the privilege to make it for real.
  root.write("etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
  machine.files().add_text("/sys/x", "1\n");
  machine.files().set_ownership("/etc//zureg.ini", 1234, 0664);
  struct Case {
    const char* path;
    uid_t owner;
    mode_t mode;
  };
  const Case cases[] = {
      {"/etc/zureg.ini", 1234, S_IFREG | 0664},  // a real file under the root
      {"/sys/x", 0, S_IFREG | 0444},             // a modelled one: root's, as kernel files are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    struct stat byPath;
    struct stat byDescriptor;
    ASSERT_EQ(machine.stat(c.path, &byPath), 0);
    int fd = machine.open(c.path, O_RDONLY | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(machine.fstat(fd, &byDescriptor), 0);
    EXPECT_EQ(machine.close(fd), 0);
    for (const struct stat& st : {byPath, byDescriptor}) {
      EXPECT_EQ(st.st_uid, c.owner);
      EXPECT_EQ(st.st_mode, c.mode);
    }
  }
  machine.files().set_ownership("/sys/x", 0, 0600);
  struct stat st;
  ASSERT_EQ(machine.stat("/sys/x", &st), 0);
  EXPECT_EQ(st.st_mode, static_cast<mode_t>(S_IFREG | 0600)) << "the kind stays the file's";
  EXPECT_EQ(machine.fstat(-1, &st), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(SimRootFiles, TheEffectiveUserIsTheProcessOwnUntilATestSetsIt) {
  EXPECT_EQ(machine.effective_user(), ::geteuid());
  machine.set_effective_user(0);
  EXPECT_EQ(machine.effective_user(), 0u);
  machine.set_effective_user(1234);
  EXPECT_EQ(machine.effective_user(), 1234u);
}

TEST_F(SimRootFiles, FilesCanBeMadeUnderTheRoot) {
  ::mkdir((root.path() + "/etc").c_str(), 0755);
  // O_CREAT makes the file but not its folder, which is why "/etc" is made under the root first.
  // O_EXCL makes the call depend on the file not being there yet.
  int fd = machine.open("/etc/zureg.ini", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(machine.write(fd, "x=/r\n", 5), 5);
  EXPECT_EQ(machine.fsync(fd), 0);
  // Offsets of real files keep their 64 bits through the machine.
  EXPECT_EQ(machine.lseek(fd, off_t{5} << 30, SEEK_SET), off_t{5} << 30);
  // The seek above goes to 5368709120; cut to 32 bits it would have come back as 0x40000000.
  // Seeking past the end does not lengthen the file, so it still holds just the five bytes
  // written.
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_SET), 0);
  EXPECT_EQ(machine.close(fd), 0);
  EXPECT_EQ(root.read("etc/zureg.ini"), "x=/r\n");
}

TEST_F(SimRootFiles, ModelledFilesComeBeforeTheRoot) {
  // The real file begins with "a re", so the four bytes read below tell which of the two was
  // opened.
  root.write("dev/mem", "a real file that must not be seen");
  machine.memory().place(0, "SIM!");
  int fd = machine.open("/dev/mem", O_RDONLY, 0);
  char text[4];
  ASSERT_EQ(machine.read(fd, text, 4), 4);
  EXPECT_EQ(std::string(text, 4), "SIM!");
  machine.close(fd);
}

TEST_F(SimRootFiles, DotDotNeverLeavesTheRoot) {
  TempDir outside;
  outside.write("secret", "no");
  // The ".." parts climb further than the root is deep under the simulated path, then name the
  // outside file by its full path. At the top ".." stays put, so the rest is looked up inside the
  // root, where it does not exist.
  std::string escape = "/../../../../../../.." + outside.path() + "/secret";
  // Resolved within the root: the file outside is not reached.
  EXPECT_EQ(machine.open(escape.c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  machine.files().clear_root();
  // Without a root the machine does not fall back to the real "/etc".
  EXPECT_EQ(machine.open("/etc/zureg.ini", O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Record locks belong to a process, so a second descriptor in this one would meet no conflict. It
// takes a forked child to see the lock from outside.
TEST_F(SimRootFiles, AWriteLockIsSeenFromAForkedChild) {
  root.write("etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
  int fd = machine.open("/etc/zureg.ini", O_RDWR | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // The zeroed l_start and l_len, with SEEK_SET, mean the whole file to its end, however long it
  // grows.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(machine.fcntl_lock(fd, F_SETLK, &lock), 0);
  // Taken before the fork, so the child can compare it with the owner reported for the lock.
  pid_t parent = ::getpid();
  // The child reports by its result, as an expectation that failed inside it would not count in
  // the parent. The codes 10 to 14 tell which step went wrong.
  int child = ktr::testkit::run_in_child([&] {
    // The child opens the file afresh, as another process would.
    int own = machine.open("/etc/zureg.ini", O_RDONLY | O_CLOEXEC, 0);
    if (own < 0) return 10;
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    // F_GETLK takes no lock: it overwrites probe with the lock that stands in the way. A read lock
    // is asked for because the descriptor is read-only, and a write lock conflicts with it all the
    // same.
    if (machine.fcntl_lock(own, F_GETLK, &probe) != 0) return 11;
    if (probe.l_type != F_WRLCK || probe.l_pid != parent) return 12;
    struct flock shared = {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    if (machine.fcntl_lock(own, F_SETLK, &shared) != -1) return 13;
    // POSIX allows either error for a lock held by another process.
    if (errno != EAGAIN && errno != EACCES) return 14;
    return 0;
  });
  EXPECT_EQ(child, 0);
  lock.l_type = F_UNLCK;
  ASSERT_EQ(machine.fcntl_lock(fd, F_SETLK, &lock), 0);
  // A new child tries the same read lock, which has to be granted now that the parent has let go.
  child = ktr::testkit::run_in_child([&] {
    int own = machine.open("/etc/zureg.ini", O_RDONLY | O_CLOEXEC, 0);
    struct flock shared = {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    return machine.fcntl_lock(own, F_SETLK, &shared) == 0 ? 0 : 20;
  });
  EXPECT_EQ(child, 0);
  machine.close(fd);
}

TEST_F(SimRootFiles, ALockfLockIsSeenFromAForkedChild) {
  root.write("opt/quon/hostwd/etc/hostwd-zuilcore/install.ini", "[installed]\nOSLOG=disable\n");
  const char* path = "/opt/quon/hostwd/etc/hostwd-zuilcore/install.ini";
  int fd = machine.open(path, O_RDWR | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(machine.lockf(fd, F_TLOCK, 0), 0);
  int child = ktr::testkit::run_in_child([&] {
    // Opened for writing, because lockf takes an exclusive lock and needs a writable descriptor.
    int own = machine.open(path, O_RDWR | O_CLOEXEC, 0);
    // F_TEST asks without locking, then F_TLOCK tries in earnest. Both return at once, so the
    // child cannot hang on the parent's lock.
    if (machine.lockf(own, F_TEST, 0) != -1) return 1;
    if (machine.lockf(own, F_TLOCK, 0) != -1) return 2;
    return (errno == EAGAIN || errno == EACCES) ? 0 : 3;
  });
  EXPECT_EQ(child, 0);
  ASSERT_EQ(machine.lockf(fd, F_ULOCK, 0), 0);
  machine.close(fd);
}

}  // namespace

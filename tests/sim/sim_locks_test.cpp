// Record locks on simulated files: one process never conflicts with itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sim/sim_host.h"

namespace {

using ktr::sim::kLockToEnd;
using ktr::sim::LockRange;
using ktr::sim::SimHost;

// With length 0 a lock runs from the current offset to kLockToEnd, past whatever size the file
// has. In the LockRange lists below the second number is the first byte no longer locked, so {0,
// 2} covers bytes 0 and 1.
constexpr const char* kSmiData = "/sys/devices/platform/revuvo/smi_data";

class SimLocks : public ::testing::Test {
 protected:
  // Ten bytes, a size the SEEK_END case counts on: four back from the end is byte 6.
  SimLocks() { machine.files().add_bytes(kSmiData, "0123456789"); }
  std::vector<LockRange> held() { return machine.files().locks_held(kSmiData); }
  SimHost machine;
};

TEST_F(SimLocks, LockfLocksFromTheOffsetAndCloseDropsThem) {
  int fd = machine.open(kSmiData, O_RDWR, 0);
  ASSERT_EQ(machine.lockf(fd, F_LOCK, 0), 0);
  EXPECT_EQ(held(), (std::vector<LockRange>{{0, kLockToEnd, F_WRLCK}}));
  EXPECT_EQ(machine.lockf(fd, F_TLOCK, 0), 0);  // a process's own lock never conflicts
  EXPECT_EQ(machine.lockf(fd, F_TEST, 0), 0);
  ASSERT_EQ(machine.lseek(fd, 4, SEEK_SET), 4);
  // A negative length covers the bytes before the offset: from 4, -2 gives 2 up to but not
  // including 4. Unlocking inside the one held range splits it in two.
  ASSERT_EQ(machine.lockf(fd, F_ULOCK, -2), 0);  // bytes 2 and 3
  EXPECT_EQ(held(), (std::vector<LockRange>{{0, 2, F_WRLCK}, {4, kLockToEnd, F_WRLCK}}));
  // Any close of the file drops the process's locks, as POSIX has it.
  int other = machine.open(kSmiData, O_RDONLY, 0);
  machine.close(other);
  EXPECT_TRUE(held().empty());
  machine.close(fd);
}

TEST_F(SimLocks, LocksNeedTheMatchingAccess) {
  int ro = machine.open(kSmiData, O_RDONLY, 0);
  int wo = machine.open(kSmiData, O_WRONLY, 0);
  EXPECT_EQ(machine.lockf(ro, F_TLOCK, 0), -1);  // lockf takes write locks
  EXPECT_EQ(errno, EBADF);
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  // A read lock needs a descriptor open for reading, so the write-only one is refused, while the
  // same request succeeds through ro below.
  EXPECT_EQ(machine.fcntl_lock(wo, F_SETLK, &lock), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(machine.fcntl_lock(ro, F_SETLK, &lock), 0);
  EXPECT_EQ(machine.lockf(ro, 99, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  lock.l_type = 42;
  EXPECT_EQ(machine.fcntl_lock(ro, F_SETLK, &lock), -1);
  EXPECT_EQ(errno, EINVAL);
  machine.close(ro);
  machine.close(wo);
}

TEST_F(SimLocks, FcntlRangesCountFromTheirWhence) {
  int fd = machine.open(kSmiData, O_RDWR, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_END;
  lock.l_start = -4;
  lock.l_len = 2;
  // The end is at 10, so the start is 10 - 4 = 6, and two bytes from there end before 8.
  ASSERT_EQ(machine.fcntl_lock(fd, F_SETLKW, &lock), 0);
  EXPECT_EQ(held(), (std::vector<LockRange>{{6, 8, F_WRLCK}}));
  lock.l_whence = SEEK_SET;
  lock.l_start = -1;
  // Counted from the start of the file, -1 lies before byte 0, and such a range is invalid rather
  // than clipped.
  EXPECT_EQ(machine.fcntl_lock(fd, F_SETLK, &lock), -1);
  EXPECT_EQ(errno, EINVAL);
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  // The zeroed probe covers the whole file and so overlaps the lock that fd holds on bytes 6 and
  // 7.
  ASSERT_EQ(machine.fcntl_lock(fd, F_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_UNLCK);  // only other processes' locks are reported
  machine.close(fd);
}

TEST_F(SimLocks, ARefusalLooksLikeAnotherProcessHoldingTheLock) {
  int fd = machine.open(kSmiData, O_RDWR, 0);
  // A refusal serves one lock call. It is armed again before the F_TEST and the F_GETLK, and the
  // last F_TLOCK succeeds without anything being cleared.
  machine.faults().refuse_lock(kSmiData, EAGAIN);
  EXPECT_EQ(machine.lockf(fd, F_TLOCK, 0), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_TRUE(held().empty());
  machine.faults().refuse_lock(kSmiData, EAGAIN);
  EXPECT_EQ(machine.lockf(fd, F_TEST, 0), -1);
  // F_TEST reports a lock held elsewhere as EACCES, even though the refusal was armed with EAGAIN.
  EXPECT_EQ(errno, EACCES);
  machine.faults().refuse_lock(kSmiData, EAGAIN);
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_start = 2;
  probe.l_len = 3;
  // F_GETLK succeeds on a refusal and describes the conflict in the probe: a write lock on the
  // very range asked for, held by a process id other than this one.
  ASSERT_EQ(machine.fcntl_lock(fd, F_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK);
  EXPECT_EQ(probe.l_start, 2);
  EXPECT_EQ(probe.l_len, 3);
  EXPECT_NE(probe.l_pid, ::getpid());
  EXPECT_EQ(machine.lockf(fd, F_TLOCK, 0), 0);
  machine.close(fd);
}

}  // namespace

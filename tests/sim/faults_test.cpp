// Faults armed on the machine: which calls they hit, and for how long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>

#include "sim/sim_host.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::sim::Call;
using ktr::sim::Repeat;
using ktr::sim::SimHost;

constexpr const char* kSmiData = "/sys/devices/platform/revuvo/smi_data";

// errno of a call, 0 when it succeeded.
using Attempt = std::function<int(SimHost&)>;

// errno is returned straight after the failed open, before another call can change it. There is no
// descriptor to close on that path.
int open_close(SimHost& machine, const char* path) {
  int fd = machine.open(path, O_RDWR, 0);
  if (fd < 0) return errno;
  machine.close(fd);
  return 0;
}

// Meant for paths that open, since the open is not checked here. The outcome of the read is stored
// before close, which could otherwise overwrite errno.
int read_one(SimHost& machine, const char* path) {
  int fd = machine.open(path, O_RDWR, 0);
  char byte;
  int result = machine.read(fd, &byte, 1) < 0 ? errno : 0;
  machine.close(fd);
  return result;
}

TEST(SimFaults, OneShotFaultsFireOnceAndPersistentOnesUntilCleared) {
  // A row pairs the way to arm a fault with a call that meets it. An attempt has to give back what
  // it took, whether it fails or succeeds, because the loop repeats it on one machine and finally
  // expects no open descriptor.
  struct Case {
    const char* what;
    std::function<void(ktr::sim::Faults&, Repeat)> arm;
    Attempt attempt;
    int error;
  } cases[] = {
      {"refused open", [](auto& f, Repeat r) { f.fail_open("/dev/mem", EACCES, r); },
       [](SimHost& m) { return open_close(m, "/dev/mem"); }, EACCES},
      {"interrupted read", [](auto& f, Repeat r) { f.interrupt(Call::read, kSmiData, r); },
       [](SimHost& m) { return read_one(m, kSmiData); }, EINTR},
      {"failed mmap", [](auto& f, Repeat r) { f.fail_mmap("/dev/mem", EAGAIN, r); },
       [](SimHost& m) {
         int fd = m.open("/dev/mem", O_RDONLY, 0);
         void* p = m.mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0xF0000);
         // Captured before munmap and close, which may both touch errno.
         int result = p == MAP_FAILED ? errno : 0;
         if (p != MAP_FAILED) m.munmap(p, 4096);
         m.close(fd);
         return result;
       },
       EAGAIN},
      {"refused iopl", [](auto& f, Repeat r) { f.refuse_iopl(EPERM, r); },
       [](SimHost& m) {
         int result = m.iopl(3) < 0 ? errno : 0;
         // Back to level 0, so that the next attempt is again a raise. This lowering must neither
         // fail nor use up the fault, or the fired count of 4 below would not hold.
         m.iopl(0);
         return result;
       },
       EPERM},
      {"refused lock", [](auto& f, Repeat r) { f.refuse_lock(kSmiData, EAGAIN, r); },
       [](SimHost& m) {
         int fd = m.open(kSmiData, O_RDWR, 0);
         // F_TLOCK returns at once instead of waiting, so a refusal cannot hang the test. Closing
         // the descriptor drops a lock that was granted.
         int result = m.lockf(fd, F_TLOCK, 0) < 0 ? errno : 0;
         m.close(fd);
         return result;
       },
       EAGAIN},
      {"failed uname", [](auto& f, Repeat r) { f.fail(Call::uname, "", EFAULT, r); },
       [](SimHost& m) {
         // uname takes no path, which is why its fault is armed with an empty one.
         struct utsname name;
         return m.uname(&name) < 0 ? errno : 0;
       },
       EFAULT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh machine for each row makes the count of fired faults start from zero.
    SimHost machine;
    machine.files().add_bytes(kSmiData, "data");
    // Armed once, the fault hits the first attempt, the second succeeds, and nothing is left
    // armed.
    c.arm(machine.faults(), Repeat::once);
    EXPECT_EQ(c.attempt(machine), c.error);
    EXPECT_EQ(c.attempt(machine), 0);
    EXPECT_EQ(machine.faults().armed(), 0u);
    c.arm(machine.faults(), Repeat::always);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.attempt(machine), c.error);
    // One hit from the one-shot fault and three from the persistent one make 4; the successful
    // attempt in between adds nothing.
    EXPECT_EQ(machine.faults().fired(), 4u);
    // A persistent fault does not wear out, so it has to be cleared before the call can succeed
    // again.
    machine.faults().clear();
    EXPECT_EQ(c.attempt(machine), 0);
    EXPECT_EQ(machine.open_descriptors(), 0u);
  }
}

TEST(SimFaults, AFaultHitsOnlyItsPathAndItsCall) {
  SimHost machine;
  machine.files().add_bytes(kSmiData, "data");
  // The fault is one-shot, yet it must survive the two uses of "/dev/mem" that follow: a call on
  // another path does not consume it. It is spent on the third call.
  machine.faults().fail_open(kSmiData, ENOENT);
  EXPECT_EQ(open_close(machine, "/dev/mem"), 0);
  EXPECT_EQ(read_one(machine, "/dev/mem"), 0);
  EXPECT_EQ(open_close(machine, kSmiData), ENOENT);
  // An empty path arms every path.
  machine.faults().fail_open("", EMFILE);
  // With no Repeat given, the fault fires once, so the second open of the same path succeeds.
  EXPECT_EQ(open_close(machine, "/dev/port"), EMFILE);
  EXPECT_EQ(open_close(machine, "/dev/port"), 0);
  // The path is matched in canonical form.
  machine.faults().fail_open("/sys/devices//platform/revuvo/smi_data", EBUSY);
  EXPECT_EQ(open_close(machine, kSmiData), EBUSY);
}

TEST(SimFaults, AShortReadOrWriteTransfersOnlyItsLimit) {
  SimHost machine;
  auto& data = machine.files().add_bytes(kSmiData, "0123456789");
  int fd = machine.open(kSmiData, O_RDWR, 0);
  char buf[10];
  // The limit of 3 cuts a request for 10 bytes. The fault is then spent, and the next read returns
  // the remaining 7.
  machine.faults().short_read(kSmiData, 3);
  EXPECT_EQ(machine.read(fd, buf, sizeof buf), 3);
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_CUR), 3);  // only what came moves the offset
  EXPECT_EQ(machine.read(fd, buf, sizeof buf), 7);
  // A limit of 0 makes the write return 0, which is neither progress nor an error. Repeat::always
  // lets a caller's retry meet the same answer.
  machine.faults().short_write(kSmiData, 0, Repeat::always);
  EXPECT_EQ(machine.pwrite(fd, "abc", 3, 0), 0);
  EXPECT_EQ(machine.pwrite(fd, "abc", 3, 0), 0);
  machine.faults().clear();
  machine.faults().short_write(kSmiData, 2);
  EXPECT_EQ(machine.pwrite(fd, "abc", 3, 0), 2);
  // The limit of 2 lets "ab" replace "01" and drops the "c". The two writes of zero bytes before
  // it left no trace.
  EXPECT_EQ(data.contents(), "ab23456789");
  machine.close(fd);
}

TEST(SimFaults, AnInterruptedCallTransfersNothing) {
  SimHost machine;
  auto& data = machine.files().add_bytes(kSmiData, "0123");
  int fd = machine.open(kSmiData, O_RDWR, 0);
  machine.faults().interrupt(Call::write, kSmiData);
  EXPECT_EQ(machine.write(fd, "xy", 2), -1);
  EXPECT_EQ(errno, EINTR);
  // The offset has not moved, so repeating the same write starts at 0 again and gives "xy23".
  EXPECT_EQ(machine.lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(machine.write(fd, "xy", 2), 2);
  EXPECT_EQ(data.contents(), "xy23");
  // Locks have a Call value of their own, so the write fault above and this one are armed
  // separately. The second F_LOCK succeeds because the first used the fault up.
  machine.faults().interrupt(Call::lock, kSmiData);
  EXPECT_EQ(machine.lockf(fd, F_LOCK, 0), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(machine.lockf(fd, F_LOCK, 0), 0);
  machine.close(fd);
}

TEST(SimFaults, FaultsReachRealFilesUnderTheRoot) {
  ktr::testkit::TempDir root;
  root.write("etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
  SimHost machine;
  machine.files().set_root(root.path());
  // The fault is named by the path the program opens, not by where the file lies in the temporary
  // folder.
  machine.faults().short_read("/etc/zureg.ini", 2);
  int fd = machine.open("/etc/zureg.ini", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buf[32];
  EXPECT_EQ(machine.read(fd, buf, sizeof buf), 2);
  // The file has 19 bytes: 2 came with the short read and the other 17 come now, so a real file
  // also moves on by what was transferred.
  EXPECT_EQ(machine.read(fd, buf, sizeof buf), 17);
  EXPECT_EQ(machine.close(fd), 0);
  machine.faults().fail_open("/etc/zureg.ini", EACCES);
  EXPECT_EQ(machine.open("/etc/zureg.ini", O_RDONLY, 0), -1);
  EXPECT_EQ(errno, EACCES);
}

}  // namespace

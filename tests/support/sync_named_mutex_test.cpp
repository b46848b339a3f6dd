#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/alloc_fault.h"
#include "support/ipc_names.h"
#include "support/mutex_record.h"
#include "testkit/child_process.h"
#include "testkit/sync_checks.h"
#include "testkit/sync_ipc_dir.h"
#include "testkit/sync_signal.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::SyncIpcDir;
using ktr::testkit::SyncSignal;
using Clock = ktr::testkit::SyncClock;
using ktr::testkit::elapsed_ms;
using ktr::testkit::file_mode;

ktr::MutexRecord* record_of(void* handle) { return static_cast<ktr::MutexRecord*>(handle); }

// Restores the process's file creation mask.
class UmaskScope {
 public:
  // umask returns the mask it replaces, so setting and saving are one call. The mask belongs to
  // the whole process and would otherwise carry over into later tests.
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }

 private:
  mode_t saved_;
};

class SyncNamedMutex : public ::testing::Test {
 protected:
  // Builds the path without a handle, so a test can look at the file before the mutex exists or
  // after it is destroyed.
  std::string mutex_file(const char* name) const {
    return dir_.in_ipc(std::string(".ktsupmtx") + ktr::testkit::digest_digits(name));
  }
  SyncIpcDir dir_;
};

TEST_F(SyncNamedMutex, FileInTheIpcDirectoryNamedByTheDigest) {
  UmaskScope mask(022);
  void* mutex = SMMutexCreate("abc");
  ASSERT_NE(mutex, nullptr);
  const std::string expected = dir_.ipc() + "/.ktsupmtx147A664A2CA9410911E61986D3F0D52A";
  EXPECT_EQ(static_cast<OSSyncInfo*>(mutex)->pName, expected);
  // A named mutex gets the default permission word from the facade.
  EXPECT_EQ(file_mode(expected), 0664);
  EXPECT_EQ(record_of(mutex)->writable, TRUE);
  // The descriptor is not handed to programs the service execs.
  int fd = record_of(mutex)->slot.fd;
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(SMMutexLock(mutex, OS_SYNC_WAIT_FOREVER), KTR_SUCCESS);
  EXPECT_EQ(SMMutexUnLock(mutex), KTR_SUCCESS);
  SMMutexDestroy(mutex);
  EXPECT_TRUE(ktr::testkit::file_exists(expected));  // mutex files stay
}

TEST_F(SyncNamedMutex, NewFilesGetTheModeOfThePermissionWordWhateverTheUmask) {
  struct Case {
    const char* name;
    u32 word;
    mode_t mode;
  };
  const Case cases[] = {
      {"perm-default", 0xFFFFFFFFu, 0664},
      {"perm-owner", 0, 0600},
      {"perm-bytes", 0x06040400u, 0644},
      {"perm-all", 0x01010100u, 0777},
  };
  UmaskScope mask(022);
  for (const Case& c : cases) {
    void* mutex = SMMutexCreate_s(c.name, c.word);
    ASSERT_NE(mutex, nullptr) << c.name;
    EXPECT_EQ(file_mode(mutex_file(c.name)), c.mode) << c.name;
    SMMutexDestroy(mutex);
  }
}

TEST_F(SyncNamedMutex, ExistingFileKeepsItsMode) {
  UmaskScope mask(022);
  const std::string path = mutex_file("kept");
  // The final 0640 differs from both the 0600 given at creation and the 0664 default, so a mode
  // changed by SMMutexCreate would be noticed. fchmod is not subject to the mask.
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0640);
  ::close(fd);
  void* mutex = SMMutexCreate("kept");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(file_mode(path), 0640);
  SMMutexDestroy(mutex);
}

TEST_F(SyncNamedMutex, OpenNeverCreates) {
  EXPECT_EQ(SMMutexOpen(nullptr), nullptr);
  // An empty name is an error for both calls. Null means unnamed to SMMutexCreate, but opening
  // refuses it, as there is no file to find.
  EXPECT_EQ(SMMutexOpen(""), nullptr);
  EXPECT_EQ(SMMutexCreate(""), nullptr);
  EXPECT_EQ(SMMutexOpen("not-made"), nullptr);
  EXPECT_FALSE(ktr::testkit::file_exists(mutex_file("not-made")));

  void* created = SMMutexCreate("made");
  ASSERT_NE(created, nullptr);
  void* opened = SMMutexOpen("made");
  ASSERT_NE(opened, nullptr);
  EXPECT_STREQ(static_cast<OSSyncInfo*>(opened)->pName, static_cast<OSSyncInfo*>(created)->pName);
  EXPECT_EQ(SMMutexLock(opened, 0), KTR_SUCCESS);
  EXPECT_EQ(SMMutexUnLock(opened), KTR_SUCCESS);
  SMMutexDestroy(opened);
  SMMutexDestroy(created);
}

TEST_F(SyncNamedMutex, NoIpcDirectoryNoNamedMutex) {
  // Here the names are still set but the directory is gone, so the file cannot be made. Clearing
  // the names below then tests the earlier failure, where no path can be built.
  ASSERT_EQ(::rmdir(dir_.ipc().c_str()), 0);
  EXPECT_EQ(SMMutexCreate("abc"), nullptr);
  EXPECT_EQ(SMMutexOpen("abc"), nullptr);
  ktr::ipc_names_clear();
  EXPECT_EQ(SMMutexCreate("abc"), nullptr);
  // Unnamed mutexes work without the IPC directory.
  void* unnamed = SMMutexCreate(nullptr);
  EXPECT_NE(unnamed, nullptr);
  SMMutexDestroy(unnamed);
}

TEST_F(SyncNamedMutex, PlantedLinkIsNotFollowed) {
  const std::string target = dir_.root().file("target");
  // The link points at a file that does not exist. Following it while creating would make that
  // file, which the last check would see.
  ASSERT_EQ(::symlink(target.c_str(), mutex_file("planted").c_str()), 0);
  EXPECT_EQ(SMMutexCreate("planted"), nullptr);
  EXPECT_EQ(SMMutexOpen("planted"), nullptr);
  EXPECT_FALSE(ktr::testkit::file_exists(target));
}

TEST_F(SyncNamedMutex, ClosedDescriptorIsReopenedOnLock) {
  void* mutex = SMMutexCreate("reopen");
  ASSERT_NE(mutex, nullptr);
  // Closing leaves the record and its path in place with -1 as descriptor, which the next lock
  // replaces by opening the file again.
  EXPECT_EQ(OSMutexFileClose(mutex), KTR_SUCCESS);
  EXPECT_EQ(record_of(mutex)->slot.fd, -1);
  EXPECT_EQ(SMMutexLock(mutex, 0), KTR_SUCCESS);
  EXPECT_GE(record_of(mutex)->slot.fd, 0);
  EXPECT_EQ(SMMutexUnLock(mutex), KTR_SUCCESS);
  SMMutexDestroy(mutex);
}

TEST_F(SyncNamedMutex, BuildingBlocksRefuseOtherRecords) {
  void* unnamed = SMMutexCreate(nullptr);
  ASSERT_NE(unnamed, nullptr);
  // An unnamed record has no file, so opening and locking fail, while closing succeeds because
  // there is nothing to close.
  EXPECT_EQ(OSMutexFileOpen(unnamed, TRUE, 0), KTR_FAILED);
  EXPECT_EQ(OSMutexFileLock(unnamed, 0), KTR_FAILED);
  EXPECT_EQ(OSMutexFileUnLock(unnamed), KTR_FAILED);
  EXPECT_EQ(OSMutexFileClose(unnamed), KTR_SUCCESS);
  EXPECT_EQ(OSMutexFileOpen(nullptr, TRUE, 0), KTR_FAILED);
  EXPECT_EQ(OSMutexFileLock(nullptr, 0), KTR_FAILED);
  EXPECT_EQ(OSMutexFileUnLock(nullptr), KTR_FAILED);
  EXPECT_EQ(OSMutexFileClose(nullptr), KTR_SUCCESS);
  // The unnamed mutex still works.
  EXPECT_EQ(SMMutexLock(unnamed, 0), KTR_SUCCESS);
  EXPECT_EQ(SMMutexUnLock(unnamed), KTR_SUCCESS);
  SMMutexDestroy(unnamed);
}

TEST_F(SyncNamedMutex, ExcludesOtherProcesses) {
  void* mutex = SMMutexCreate("across");
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(SMMutexLock(mutex, OS_SYNC_WAIT_FOREVER), KTR_SUCCESS);

  // While the parent holds it: one try fails at once, a timed wait gives up.
  int rc = ktr::testkit::run_in_child([] {
    void* theirs = SMMutexOpen("across");
    if (theirs == nullptr) return 10;
    ktr::testkit::PollingSleeps once;
    if (SMMutexLock(theirs, 0) != KTR_TIMED_OUT) return 11;
    if (once.slept() != 0) return 12;
    auto start = Clock::now();
    ktr::testkit::PollingSleeps two;
    if (SMMutexLock(theirs, 8) != KTR_TIMED_OUT) return 13;
    if (two.slept() != 2 || elapsed_ms(start) < 2.0) return 14;  // two sleeps
    // 100 sleeps counted as 4 ms each; counted as 1 ms there would be 400.
    start = Clock::now();
    ktr::testkit::PollingSleeps hundred;
    if (SMMutexLock(theirs, 400) != KTR_TIMED_OUT) return 15;
    if (hundred.slept() != 100 || elapsed_ms(start) < 100.0) return 16;
    SMMutexDestroy(theirs);
    return 0;
  });
  EXPECT_EQ(rc, 0);

  // A waiting child gets it as soon as the parent lets go.
  SyncSignal waiting;
  ChildProcess child([&] {
    void* theirs = SMMutexOpen("across");
    if (theirs == nullptr) return 20;
    waiting.notify();
    if (SMMutexLock(theirs, OS_SYNC_WAIT_FOREVER) != KTR_SUCCESS) return 21;
    SMMutexUnLock(theirs);
    SMMutexDestroy(theirs);
    return 0;
  });
  ASSERT_TRUE(waiting.wait());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(SMMutexUnLock(mutex), KTR_SUCCESS);
  EXPECT_EQ(child.wait(), 0);

  // And a child holding it keeps the parent out.
  SyncSignal held, done;
  ChildProcess holder([&] {
    void* theirs = ktr::testkit::keep_until_exit(SMMutexOpen("across"));
    if (theirs == nullptr || SMMutexLock(theirs, 0) != KTR_SUCCESS) return 30;
    held.notify();
    done.wait();
    return 0;
  });
  ASSERT_TRUE(held.wait());
  EXPECT_EQ(SMMutexLock(mutex, 0), KTR_TIMED_OUT);
  done.notify();
  EXPECT_EQ(holder.wait(), 0);
  // The lock of a process ends with it.
  EXPECT_EQ(SMMutexLock(mutex, 4000), KTR_SUCCESS);
  SMMutexUnLock(mutex);
  SMMutexDestroy(mutex);
}

TEST_F(SyncNamedMutex, ThreadsOfOneProcessTakeTurns) {
  void* mutex = SMMutexCreate("threads");
  ASSERT_NE(mutex, nullptr);
  long count = ktr::testkit::count_under_lock(
      4, 500, [&](int) { return SMMutexLock(mutex, OS_SYNC_WAIT_FOREVER) == KTR_SUCCESS; },
      [&] { SMMutexUnLock(mutex); });
  EXPECT_EQ(count, 4 * 500);
  SMMutexDestroy(mutex);
}

// A process that may only read the mutex file opens it for reading and takes
// shared locks: readers do not exclude each other, but they exclude a writer.
TEST_F(SyncNamedMutex, ReadOnlyHandlesTakeSharedLocks) {
  ASSERT_EQ(::chmod(dir_.root().path().c_str(), 0755), 0);
  void* mutex = SMMutexCreate_s("readers", 0x06040400u);  // 0644: others read only
  ASSERT_NE(mutex, nullptr);

  SyncSignal held, done;
  ChildProcess reader([&] {
    if (!ktr::testkit::become_nobody()) return 40;
    void* theirs = ktr::testkit::keep_until_exit(SMMutexOpen("readers"));
    if (theirs == nullptr) return 41;
    if (record_of(theirs)->writable != FALSE) return 42;
    if (SMMutexLock(theirs, 0) != KTR_SUCCESS) return 43;
    held.notify();
    done.wait();
    return 0;
  });
  ASSERT_TRUE(held.wait());
  int rc = ktr::testkit::run_in_child([] {
    if (!ktr::testkit::become_nobody()) return 50;
    void* theirs = ktr::testkit::keep_until_exit(SMMutexCreate("readers"));  // creation falls back to reading too
    if (theirs == nullptr || record_of(theirs)->writable != FALSE) return 51;
    if (SMMutexLock(theirs, 0) != KTR_SUCCESS) return 52;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(SMMutexLock(mutex, 0), KTR_TIMED_OUT);  // the writer waits for the reader
  done.notify();
  EXPECT_EQ(reader.wait(), 0);
  EXPECT_EQ(SMMutexLock(mutex, 4000), KTR_SUCCESS);
  SMMutexUnLock(mutex);
  SMMutexDestroy(mutex);
}

TEST_F(SyncNamedMutex, NoAccessAtAllNoMutex) {
  ASSERT_EQ(::chmod(dir_.root().path().c_str(), 0755), 0);
  // A word of 0 gives 0600, so the other user can neither write nor read, and the fallback to
  // reading fails too.
  void* mutex = SMMutexCreate_s("private", 0);
  ASSERT_NE(mutex, nullptr);
  int rc = ktr::testkit::run_in_child([] {
    if (!ktr::testkit::become_nobody()) return 60;
    if (SMMutexOpen("private") != nullptr) return 61;
    if (SMMutexCreate("private") != nullptr) return 62;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  SMMutexDestroy(mutex);
}

TEST_F(SyncNamedMutex, OutOfMemoryLeavesNothingBehind) {
  for (bool create : {true, false}) {
    if (!create) {
      // Made before the sweep, so its allocations are not counted and the opens find a file.
      void* keep = SMMutexCreate("oom");  // the file for the opens
      ASSERT_NE(keep, nullptr);
      SMMutexDestroy(keep);
    }
    u32 allocations = ktr::test::sweep_allocation_failures(
        [create] {
          void* mutex = create ? SMMutexCreate("oom") : SMMutexOpen("oom");
          if (ktr::test::allocation_failure_delivered()) {
            EXPECT_EQ(mutex, nullptr);
          }
          SMMutexDestroy(mutex);
        },
        [](u32) {});
    EXPECT_EQ(allocations, 2u);  // the record and its local mutex
  }
}

}  // namespace

#include <ktrbas/support/filelock.h>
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
#include "support/file_lock_record.h"
#include "support/ipc_names.h"
#include "testkit/child_process.h"
#include "testkit/ini_env.h"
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

ktr::FileLockRecord* record_of(void* handle) { return static_cast<ktr::FileLockRecord*>(handle); }

// A forked child holding the lock of name in mode until the object goes.
class HeldInChild {
 public:
  HeldInChild(const std::string& name, u32 mode)
      : child_([this, name, mode] {
          ktr::testkit::ini_fresh_locks_in_child();
          void* theirs = SUPTMiscFileLockCreate(name.c_str());
          if (theirs == nullptr || SUPTMiscFileLock(theirs, mode, TRUE) != KTR_SUCCESS) return 10;
          held_.notify();
          done_.wait();
          SUPTMiscFileUnLock(theirs);
          return 0;
        }) {}
  ~HeldInChild() { release(); }

  bool held() { return held_.wait(); }
  void let_go() { done_.notify(); }
  // Lets go and waits for the child: its exit code.
  int release() {
    let_go();
    return child_.wait();
  }

 private:
  SyncSignal held_, done_;
  ChildProcess child_;
};

class SyncFileLock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OSFileLockSuptAttach(), KTR_SUCCESS); }
  void TearDown() override { OSFileLockSuptDetach(); }

  // A protected file's path (the file itself need not exist).
  std::string protected_path(const char* name) const { return dir_.root().file(name); }
  std::string lock_file_of(const std::string& lockName) const {
    return dir_.in_ipc(".ktsupflk" + ktr::testkit::digest_digits(lockName.c_str()));
  }

  SyncIpcDir dir_;
};

TEST_F(SyncFileLock, OneRecordPerNameForTheLifeOfTheTable) {
  void* first = SUPTMiscFileLockCreate("/data/a.ini");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SUPTMiscFileLockCreate("/data/a.ini"), first);
  SUPTMiscFileLockDestroy(first);
  EXPECT_EQ(SUPTMiscFileLockCreate("/data/a.ini"), first);
  EXPECT_EQ(g_pLXFLICached, first);

  void* second = SUPTMiscFileLockCreate("/data/b.ini");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(g_pLXFLICached, second);
  // Found in the tree, not only in the cache.
  EXPECT_EQ(OSFileLockCreate("/data/a.ini"), first);
  EXPECT_EQ(g_pLXFLICached, first);

  EXPECT_EQ(SUPTMiscFileLockCreate(nullptr), nullptr);
  EXPECT_EQ(OSFileLockCreate(nullptr), nullptr);
  EXPECT_EQ(OSFileLockInfoGet(nullptr), nullptr);
  OSFileLockDestroy(first);
  EXPECT_EQ(record_of(first)->header.kind, static_cast<u32>(OS_SYNC_KIND_FILE_LOCK));
}

TEST_F(SyncFileLock, LockFileNamedByTheDigestIsMadeWithTheRecord) {
  void* lock = SUPTMiscFileLockCreate("abc");
  ASSERT_NE(lock, nullptr);
  const std::string expected = dir_.ipc() + "/.ktsupflk147A664A2CA9410911E61986D3F0D52A";
  EXPECT_EQ(record_of(lock)->header.pName, expected);
  EXPECT_STREQ(record_of(lock)->pLockName, "abc");
  EXPECT_TRUE(ktr::testkit::file_exists(expected));
  EXPECT_EQ(record_of(lock)->mode, 0u);
  EXPECT_EQ(record_of(lock)->fd, -1);
}

TEST_F(SyncFileLock, HandleAndModeChecks) {
  EXPECT_EQ(SUPTMiscFileLock(nullptr, 1, TRUE), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockAcquire(nullptr, 1, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockRelease(nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockGlobalLockAcquire(nullptr, 1, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockGlobalLockRelease(nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockCheckFilePerm(nullptr), KTR_BAD_ARGUMENT);
  SUPTMiscFileUnLock(nullptr);

  void* mutex = SMMutexCreate(nullptr);  // a handle of another kind
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(OSFileLockAcquire(mutex, 1, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSFileLockRelease(mutex), KTR_BAD_ARGUMENT);
  OSFileLockInfoDestroy(mutex);  // ignored
  SMMutexDestroy(mutex);

  void* lock = SUPTMiscFileLockCreate(protected_path("modes").c_str());
  ASSERT_NE(lock, nullptr);
  for (u32 mode : {0u, 3u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SUPTMiscFileLock(lock, mode, FALSE), KTR_BAD_ARGUMENT) << mode;
    // Nothing stays held: the record's mutex is free and no file is open.
    EXPECT_EQ(OSMutexLock(record_of(lock)->mutex, 0), KTR_SUCCESS);
    OSMutexUnLock(record_of(lock)->mutex);
    EXPECT_EQ(record_of(lock)->fd, -1);
  }
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, FALSE), KTR_SUCCESS);
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(OSFileLockGlobalLockRelease(lock), KTR_INVALID_PARAMETER);  // nothing held
}

TEST_F(SyncFileLock, SharedLocksCoexistAcrossProcessesAndExcludeWriters) {
  const std::string name = protected_path("shared.ini");
  HeldInChild reader(name, 1);
  ASSERT_TRUE(reader.held());

  void* lock = SUPTMiscFileLockCreate(name.c_str());
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(SUPTMiscFileLock(lock, 1, FALSE), KTR_SUCCESS);  // a second reader at once
  EXPECT_EQ(record_of(lock)->mode, 1u);
  ASSERT_GE(record_of(lock)->fd, 0);
  EXPECT_TRUE(::fcntl(record_of(lock)->fd, F_GETFD) & FD_CLOEXEC);
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(record_of(lock)->mode, 0u);
  EXPECT_EQ(record_of(lock)->fd, -1);

  ktr::testkit::PollingSleeps sleeps;
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, FALSE), KTR_TIMED_OUT);  // the writer is refused at once
  EXPECT_EQ(sleeps.slept(), 0u);
  EXPECT_EQ(record_of(lock)->fd, -1);
  // Only exactly TRUE waits.
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, 2), KTR_TIMED_OUT);

  // A waiting writer gets the lock as soon as the reader lets go. The clock
  // starts before the releasing thread does, so the 30 ms it sleeps are all
  // inside the measured wait however late either thread runs.
  auto start = Clock::now();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    reader.let_go();
  });
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_SUCCESS);
  EXPECT_GE(elapsed_ms(start), 30.0);
  EXPECT_EQ(record_of(lock)->mode, 2u);
  release.join();
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(reader.release(), 0);
}

TEST_F(SyncFileLock, ExclusiveLockTimesOutWithTheCountedSleeps) {
  const std::string name = protected_path("writer.ini");
  HeldInChild writer(name, 2);
  ASSERT_TRUE(writer.held());
  void* lock = SUPTMiscFileLockCreate(name.c_str());
  ASSERT_NE(lock, nullptr);
  for (u32 mode : {1u, 2u}) {
    ktr::testkit::PollingSleeps once;
    EXPECT_EQ(OSFileLockAcquire(lock, mode, 0), KTR_TIMED_OUT);
    EXPECT_EQ(once.slept(), 0u) << "a timeout of 0 tries once";

    auto start = Clock::now();
    ktr::testkit::PollingSleeps two;
    EXPECT_EQ(OSFileLockAcquire(lock, mode, 8), KTR_TIMED_OUT);
    EXPECT_EQ(two.slept(), 2u);
    EXPECT_GE(elapsed_ms(start), 2.0);  // two 1-ms sleeps

    // 100 sleeps; were each counted as 1 ms there would be 400.
    start = Clock::now();
    ktr::testkit::PollingSleeps hundred;
    EXPECT_EQ(OSFileLockAcquire(lock, mode, 400), KTR_TIMED_OUT);
    EXPECT_EQ(hundred.slept(), 100u);
    EXPECT_GE(elapsed_ms(start), 100.0);
    EXPECT_EQ(record_of(lock)->fd, -1);
    EXPECT_EQ(record_of(lock)->mode, 0u);
  }
  EXPECT_EQ(writer.release(), 0);
  EXPECT_EQ(OSFileLockAcquire(lock, 2, 4000), KTR_SUCCESS);
  EXPECT_EQ(OSFileLockRelease(lock), KTR_SUCCESS);
}

TEST_F(SyncFileLock, ThreadsOfOneProcessTakeTurnsWhateverTheMode) {
  void* lock = SUPTMiscFileLockCreate(protected_path("threads.ini").c_str());
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(SUPTMiscFileLock(lock, 1, TRUE), KTR_SUCCESS);
  std::thread other([&] {
    // Even two shared requests in one process are serialized.
    EXPECT_EQ(SUPTMiscFileLock(lock, 1, FALSE), KTR_TIMED_OUT);
    EXPECT_EQ(OSFileLockAcquire(lock, 1, 8), KTR_TIMED_OUT);
  });
  other.join();
  SUPTMiscFileUnLock(lock);

  // Readers and writers of one process, all through the record's mutex.
  const std::string name = protected_path("threads.ini");
  long count = ktr::testkit::count_under_lock(
      4, 200,
      [&](int t) {
        return SUPTMiscFileLock(SUPTMiscFileLockCreate(name.c_str()), t % 2 == 0 ? 1 : 2, TRUE) == KTR_SUCCESS;
      },
      [&] { SUPTMiscFileUnLock(lock); });
  EXPECT_EQ(count, 4 * 200);
}

TEST_F(SyncFileLock, LockFileMirrorsTheProtectedFilesMode) {
  // Existing protected file: the lock file takes its read and write bits.
  const std::string present = dir_.root().write("present.ini", "[s]\n");
  ASSERT_EQ(::chmod(present.c_str(), 0664), 0);
  const std::string presentLock = lock_file_of(present);
  int fd = ::open(presentLock.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0600);
  ::close(fd);
  ASSERT_NE(SUPTMiscFileLockCreate(present.c_str()), nullptr);
  EXPECT_EQ(file_mode(presentLock), 0664);

  // Execute and special bits of the protected file are not copied.
  const std::string script = dir_.root().write("script.ini", "");
  ASSERT_EQ(::chmod(script.c_str(), 04755), 0);
  ASSERT_NE(SUPTMiscFileLockCreate(script.c_str()), nullptr);
  EXPECT_EQ(file_mode(lock_file_of(script)), 0644);

  // Missing protected file: 0644.
  const std::string missing = protected_path("missing.ini");
  void* lock = SUPTMiscFileLockCreate(missing.c_str());
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(file_mode(lock_file_of(missing)), 0644);

  // Created while an exclusive lock was held: mirrored at the release.
  ASSERT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_SUCCESS);
  int made = ::open(missing.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(made, 0);
  ::fchmod(made, 0640);
  ::close(made);
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(file_mode(lock_file_of(missing)), 0640);

  // A shared hold does not mirror at release.
  ASSERT_EQ(::chmod(missing.c_str(), 0666), 0);
  ASSERT_EQ(SUPTMiscFileLock(lock, 1, TRUE), KTR_SUCCESS);
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(file_mode(lock_file_of(missing)), 0640);
  // An exclusive one does, also when the mode changed while not held.
  ASSERT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_SUCCESS);
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(file_mode(lock_file_of(missing)), 0666);
  // And the check can be asked for directly.
  ASSERT_EQ(::chmod(missing.c_str(), 0600), 0);
  EXPECT_EQ(OSFileLockCheckFilePerm(lock), KTR_SUCCESS);
  EXPECT_EQ(file_mode(lock_file_of(missing)), 0600);
}

TEST_F(SyncFileLock, NewLockFileIsOwnerOnlyWhateverTheUmask) {
  const std::string name = protected_path("fresh.ini");
  void* lock = SUPTMiscFileLockCreate(name.c_str());
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(::unlink(lock_file_of(name).c_str()), 0);
  mode_t saved = ::umask(0277);
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_SUCCESS);  // made again by the acquisition
  ::umask(saved);
  EXPECT_EQ(file_mode(lock_file_of(name)), 0600);
  ::unlink(name.c_str());
  SUPTMiscFileUnLock(lock);
  EXPECT_EQ(file_mode(lock_file_of(name)), 0644);
}

// Whoever may read the protected file may take a shared lock; a writer needs
// write access. A process with neither gets 270.
TEST_F(SyncFileLock, AccessRightsFollowTheProtectedFile) {
  ASSERT_EQ(::chmod(dir_.root().path().c_str(), 0755), 0);
  const std::string readable = dir_.root().write("readable.ini", "");
  ASSERT_EQ(::chmod(readable.c_str(), 0644), 0);
  const std::string secret = dir_.root().write("secret.ini", "");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  ASSERT_NE(SUPTMiscFileLockCreate(readable.c_str()), nullptr);
  ASSERT_NE(SUPTMiscFileLockCreate(secret.c_str()), nullptr);

  int rc = ktr::testkit::run_in_child([&] {
    ktr::testkit::ini_fresh_locks_in_child();
    if (!ktr::testkit::become_nobody()) return 10;
    void* open = SUPTMiscFileLockCreate(readable.c_str());
    void* closed = SUPTMiscFileLockCreate(secret.c_str());
    if (open == nullptr || closed == nullptr) return 11;
    if (SUPTMiscFileLock(open, 1, TRUE) != KTR_SUCCESS) return 12;
    SUPTMiscFileUnLock(open);
    if (SUPTMiscFileLock(open, 2, TRUE) != KTR_ACCESS_DENIED) return 13;
    if (SUPTMiscFileLock(closed, 1, TRUE) != KTR_ACCESS_DENIED) return 14;
    // Nothing stays held after a refusal.
    if (record_of(closed)->fd != -1 || record_of(closed)->mode != 0) return 15;
    if (SUPTMiscFileLock(open, 1, FALSE) != KTR_SUCCESS) return 16;
    SUPTMiscFileUnLock(open);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(SyncFileLock, MissingIpcDirectoryIsReportedByTheAcquisition) {
  ASSERT_EQ(::rmdir(dir_.ipc().c_str()), 0);
  void* lock = SUPTMiscFileLockCreate(protected_path("nodir.ini").c_str());
  ASSERT_NE(lock, nullptr);  // the record is made all the same
  EXPECT_EQ(SUPTMiscFileLock(lock, 1, TRUE), KTR_FAILED);
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, FALSE), KTR_FAILED);
  EXPECT_EQ(OSFileLockCheckFilePerm(lock), KTR_FAILED);
  // Once the directory is there, the same record works.
  ASSERT_EQ(::mkdir(dir_.ipc().c_str(), 0755), 0);
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, FALSE), KTR_SUCCESS);
  SUPTMiscFileUnLock(lock);
}

TEST_F(SyncFileLock, PlantedLinkIsNotFollowed) {
  const std::string name = protected_path("planted.ini");
  const std::string target = dir_.root().file("elsewhere");
  ASSERT_EQ(::symlink(target.c_str(), lock_file_of(name).c_str()), 0);
  void* lock = SUPTMiscFileLockCreate(name.c_str());
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_FAILED);
  EXPECT_EQ(SUPTMiscFileLock(lock, 1, TRUE), KTR_FAILED);
  EXPECT_FALSE(ktr::testkit::file_exists(target));
}

TEST_F(SyncFileLock, ComparisonIsByteWise) {
  struct Named {
    OSSyncInfo header;
    astring* pLockName;
  };
  char high[] = "\xC3\xA9";
  Named record{{OS_SYNC_KIND_FILE_LOCK, nullptr}, high};
  EXPECT_EQ(OSFileLockRBTWalk("\xC3\xA9", &record), 0);
  EXPECT_LT(OSFileLockRBTWalk("z", &record), 0);  // 0x7A orders before 0xC3
  EXPECT_GT(OSFileLockRBTWalk("\xC3\xA9x", &record), 0);
}

TEST_F(SyncFileLock, TableAttachAndDetach) {
  // A second attach keeps the records.
  void* lock = SUPTMiscFileLockCreate("kept");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(OSFileLockSuptAttach(), KTR_SUCCESS);
  EXPECT_EQ(SUPTMiscFileLockCreate("kept"), lock);

  // Detach frees every record, also one still held.
  ASSERT_EQ(SUPTMiscFileLock(lock, 2, TRUE), KTR_SUCCESS);
  OSFileLockSuptDetach();
  EXPECT_EQ(g_pLXFileLockRBTLock, nullptr);
  EXPECT_EQ(g_pLXFileLockRBTRootNode, nullptr);
  EXPECT_EQ(g_pLXFLICached, nullptr);
  // Without the table there are no records; detaching again is harmless.
  EXPECT_EQ(SUPTMiscFileLockCreate("kept"), nullptr);
  OSFileLockSuptDetach();

  ASSERT_EQ(OSFileLockSuptAttach(), KTR_SUCCESS);
  EXPECT_TRUE(RedBlackTreeIsEmpty(g_pLXFileLockRBTRootNode));
  // The lock held at detach was given up with its descriptor.
  void* again = SUPTMiscFileLockCreate("kept");
  ASSERT_NE(again, nullptr);
  int rc = ktr::testkit::run_in_child([] {
    ktr::testkit::ini_fresh_locks_in_child();
    void* theirs = SUPTMiscFileLockCreate("kept");
    return theirs != nullptr && SUPTMiscFileLock(theirs, 2, FALSE) == KTR_SUCCESS ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(SyncFileLock, AttachWithoutMemoryFails) {
  OSFileLockSuptDetach();
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        s32 status = OSFileLockSuptAttach();
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(status, KTR_FAILED);
          EXPECT_EQ(g_pLXFileLockRBTLock, nullptr);
        }
        OSFileLockSuptDetach();
      },
      [](u32) {});
  EXPECT_EQ(allocations, 2u);  // the mutex record and its local mutex
  ASSERT_EQ(OSFileLockSuptAttach(), KTR_SUCCESS);
}

TEST_F(SyncFileLock, OutOfMemoryMakesNoRecordAndLeaksNothing) {
  const std::string name = protected_path("oom.ini");
  // A failed creation leaves the table empty, so every round starts afresh.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] {
        void* lock = SUPTMiscFileLockCreate(name.c_str());
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(lock, nullptr);
          EXPECT_TRUE(RedBlackTreeIsEmpty(g_pLXFileLockRBTRootNode));
          EXPECT_EQ(g_pLXFLICached, nullptr);
        } else {
          EXPECT_NE(lock, nullptr);
          EXPECT_EQ(g_pLXFLICached, lock);
        }
      },
      [](u32) {});
  // The record, the name copy, the mutex record and its local mutex at least.
  EXPECT_GE(allocations, 4u);
}

}  // namespace

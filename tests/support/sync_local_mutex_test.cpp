#include <ktrbas/support/memory.h>
#include <ktrbas/support/sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/alloc_fault.h"
#include "support/poll_wait.h"
#include "testkit/sync_checks.h"

namespace {

using Clock = ktr::testkit::SyncClock;
using ktr::testkit::elapsed_ms;

// Holds local in another thread until release is set.
class Holder {
 public:
  // Starts the thread and spins until held_ is set, so the mutex is surely taken by the time the
  // constructor returns. A try made next cannot get in first.
  explicit Holder(void* local) : thread_([this, local] {
      WaitForLocalMutex(local, OS_SYNC_WAIT_FOREVER);
      held_ = true;
      while (!release_) std::this_thread::yield();
      ReleaseLocalMutex(local);
    }) {
    while (!held_) std::this_thread::yield();
  }
  // release_ must be set before the join, or the thread would keep spinning and the join would not
  // return.
  ~Holder() {
    release_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> release_{false};
  // Declared last because the thread starts during member initialisation and uses both flags,
  // which must be initialised by then.
  std::thread thread_;
};

TEST(SyncPollingWait, CountsEachSleepAsFourMilliseconds) {
  struct Case {
    u32 timeout;
    int sleeps;
  };
  // The count is the timeout divided by 4, rounded up: 5 ms is not used up by one sleep, so it
  // takes 2, and 0 allows none.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{8, 2}, Case{100, 25}}) {
    ktr::PollingWait wait(c.timeout);
    int sleeps = 0;
    while (wait.sleep_once()) ++sleeps;
    EXPECT_EQ(sleeps, c.sleeps) << "timeout " << c.timeout;
  }
}

TEST(SyncLocalMutex, LockUnlockAndNullHandles) {
  void* local = CreateLocalMutex();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(WaitForLocalMutex(local, OS_SYNC_WAIT_FOREVER), KTR_SUCCESS);
  EXPECT_EQ(ReleaseLocalMutex(local), KTR_SUCCESS);
  EXPECT_EQ(WaitForLocalMutex(local, 0), KTR_SUCCESS);
  EXPECT_EQ(ReleaseLocalMutex(local), KTR_SUCCESS);
  DestroyLocalMutex(local);

  EXPECT_EQ(WaitForLocalMutex(nullptr, 0), KTR_FAILED);
  EXPECT_EQ(WaitForLocalMutex(nullptr, OS_SYNC_WAIT_FOREVER), KTR_FAILED);
  EXPECT_EQ(ReleaseLocalMutex(nullptr), KTR_FAILED);
  DestroyLocalMutex(nullptr);
}

TEST(SyncLocalMutex, TimeoutZeroTriesOnceAndTimeoutEightSleepsTwice) {
  void* local = CreateLocalMutex();
  ASSERT_NE(local, nullptr);
  {
    Holder holder(local);
    ktr::testkit::PollingSleeps once;
    EXPECT_EQ(WaitForLocalMutex(local, 0), KTR_TIMED_OUT);
    EXPECT_EQ(once.slept(), 0u);

    auto start = Clock::now();
    ktr::testkit::PollingSleeps two;
    EXPECT_EQ(WaitForLocalMutex(local, 8), KTR_TIMED_OUT);
    EXPECT_EQ(two.slept(), 2u);
    EXPECT_GE(elapsed_ms(start), 2.0);

    // 100 sleeps of 1 ms; were each sleep counted as 1 ms there would be 400.
    start = Clock::now();
    ktr::testkit::PollingSleeps hundred;
    EXPECT_EQ(WaitForLocalMutex(local, 400), KTR_TIMED_OUT);
    EXPECT_EQ(hundred.slept(), 100u);
    EXPECT_GE(elapsed_ms(start), 100.0);
  }
  EXPECT_EQ(WaitForLocalMutex(local, 0), KTR_SUCCESS);
  ReleaseLocalMutex(local);
  DestroyLocalMutex(local);
}

TEST(SyncLocalMutex, TimedWaitSucceedsOnceTheHolderLetsGo) {
  void* local = CreateLocalMutex();
  ASSERT_NE(local, nullptr);
  std::atomic<bool> held{false};
  std::thread holder([&] {
    WaitForLocalMutex(local, OS_SYNC_WAIT_FOREVER);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReleaseLocalMutex(local);
  });
  while (!held) std::this_thread::yield();
  // 4000 ms allows 1000 sleeps of 1 ms, at least a second of real time against the 20 ms the
  // holder sleeps with the lock.
  EXPECT_EQ(WaitForLocalMutex(local, 4000), KTR_SUCCESS);
  ReleaseLocalMutex(local);
  holder.join();
  DestroyLocalMutex(local);
}

TEST(SyncLocalMutex, CreationFailsCleanlyWithoutMemory) {
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(CreateLocalMutex(), nullptr);
  ktr::test::fail_nth_allocation(0);
}

// Threads of one process take turns on an unnamed mutex, with and without a timeout.
TEST(SyncUnnamedMutex, ThreadsContending) {
  void* mutex = SMMutexCreate(nullptr);
  ASSERT_NE(mutex, nullptr);
  // Even-numbered threads wait without limit and odd ones with a timeout large enough not to run
  // out, so both waiting paths compete for one mutex.
  long count = ktr::testkit::count_under_lock(
      4, 2000,
      [&](int t) { return SMMutexLock(mutex, t % 2 == 0 ? OS_SYNC_WAIT_FOREVER : 100000) == KTR_SUCCESS; },
      [&] { SMMutexUnLock(mutex); });
  EXPECT_EQ(count, 4 * 2000);
  SMMutexDestroy(mutex);
}

TEST(SyncUnnamedMutex, HeldByAnotherThreadTimesOut) {
  void* mutex = OSMutexCreate(nullptr, 0x12345678);  // the word is ignored without a name
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(static_cast<OSSyncInfo*>(mutex)->kind, static_cast<u32>(OS_SYNC_KIND_MUTEX));
  EXPECT_EQ(static_cast<OSSyncInfo*>(mutex)->pName, nullptr);
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    OSMutexLock(mutex, OS_SYNC_WAIT_FOREVER);
    held = true;
    while (!release) std::this_thread::yield();
    OSMutexUnLock(mutex);
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(OSMutexLock(mutex, 0), KTR_TIMED_OUT);
  EXPECT_EQ(OSMutexLock(mutex, 8), KTR_TIMED_OUT);
  release = true;
  holder.join();
  EXPECT_EQ(OSMutexLock(mutex, 0), KTR_SUCCESS);
  EXPECT_EQ(OSMutexUnLock(mutex), KTR_SUCCESS);
  OSMutexDestroy(mutex);
}

TEST(SyncUnnamedMutex, HandleChecks) {
  EXPECT_EQ(OSMutexLock(nullptr, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSMutexUnLock(nullptr), KTR_BAD_ARGUMENT);
  EXPECT_EQ(SMMutexLock(nullptr, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(SMMutexUnLock(nullptr), KTR_BAD_ARGUMENT);
  OSMutexDestroy(nullptr);
  SMMutexDestroy(nullptr);

  // A record of another kind (a semaphore) is refused and left alone.
  void* semaphore = OSSyncInfoAlloc(nullptr, 32, OS_SYNC_KIND_SEMAPHORE);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(OSMutexLock(semaphore, 0), KTR_WRONG_KIND);
  EXPECT_EQ(OSMutexUnLock(semaphore), KTR_WRONG_KIND);
  OSMutexDestroy(semaphore);
  // Reading kind after OSMutexDestroy works because a refused record is not freed, which is also
  // why SMFreeMem has to release it here.
  EXPECT_EQ(static_cast<OSSyncInfo*>(semaphore)->kind, static_cast<u32>(OS_SYNC_KIND_SEMAPHORE));
  SMFreeMem(semaphore);
}

TEST(SyncUnnamedMutex, OutOfMemoryLeavesNothingBehind) {
  // If the second allocation fails, the record already allocated has to be released before null is
  // returned.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        void* mutex = OSMutexCreate(nullptr, 0);
        if (ktr::test::allocation_failure_delivered()) {
          EXPECT_EQ(mutex, nullptr);
        }
        OSMutexDestroy(mutex);
      },
      [](u32) {});
  EXPECT_EQ(allocations, 2u);  // the record and its local mutex
}

}  // namespace

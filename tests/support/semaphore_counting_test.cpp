// Counting semaphores, private and named, across real processes.
#include <ktrbas/support/memory.h>
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "support/semaphore_record.h"
#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/sync_ipc_dir.h"
#include "testkit/sync_signal.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::ipc_semaphore_value;
using ktr::testkit::IpcEnv;

// Checks semaphore calls by their status codes and, beside them, by the value the system itself
// holds for the set, read through the id in the handle's record. Handles made by the fixture are
// registered with its IpcEnv, which the child processes use as well. Private semaphores cover
// counts and limits; named ones cover sharing, where several handles lead to one set and the owner
// flag decides whether a destroy removes it. The last tests add real processes and failing
// allocations.
s32 set_of(void* handle) { return static_cast<ktr::SemaphoreRecord*>(handle)->setId; }
booln owner_of(void* handle) { return static_cast<ktr::SemaphoreRecord*>(handle)->owner; }

class CountingSemaphore : public ::testing::Test {
 protected:
  // Returns null when the creation fails, which several tests expect, so a caller that needs the
  // semaphore has to check the result first.
  void* create(const char* name, s32 count, u32 word = OS_SYNC_PERMISSION_DEFAULT) {
    return env_.track(OSSemaphoreCreate(name, count, word));
  }
  IpcEnv env_;
};

TEST_F(CountingSemaphore, PrivateCountOfTwoLetsTwoWaitsPass) {
  void* semaphore = create(nullptr, 2);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(static_cast<OSSyncInfo*>(semaphore)->pName, nullptr);
  EXPECT_EQ(owner_of(semaphore), TRUE);
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 0), KTR_SUCCESS);
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 0), KTR_SUCCESS);
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 0), KTR_TIMED_OUT);
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 40), KTR_TIMED_OUT);
  // Taken before the destroy, because the handle must not be read afterwards.
  s32 id = set_of(semaphore);
  OSSemaphoreDestroy(semaphore);
  EXPECT_EQ(GetSemaphoreSetSize(id), 0);  // the owner removed its set
}

TEST_F(CountingSemaphore, InitialCountsOutsideTheSystemRangeAreRefused) {
  struct Case {
    s32 count;
    bool made;
  };
  // 32767 is the highest value a System V semaphore can hold on Linux, so 32768 is the first count
  // refused at the top and -1 the first at the bottom.
  const Case cases[] = {{0, true}, {32767, true}, {32768, false}, {-1, false}, {INT32_MIN, false}};
  for (const Case& c : cases) {
    void* semaphore = create(nullptr, c.count);
    EXPECT_EQ(semaphore != nullptr, c.made) << c.count;
    if (semaphore != nullptr) {
      EXPECT_EQ(ipc_semaphore_value(set_of(semaphore)), c.count);
      OSSemaphoreDestroy(semaphore);
    }
  }
}

TEST_F(CountingSemaphore, ReleaseUpToTheSystemMaximum) {
  void* semaphore = create(nullptr, 32767 - 4);
  ASSERT_NE(semaphore, nullptr);
  u32 previous = 0;
  // 32763 + 5 would be 32768, one too many. The release is refused as a whole, not cut down to 4,
  // but the previous value is still reported.
  EXPECT_EQ(OSSemaphoreRelease(semaphore, 5, &previous), KTR_BUFFER_TOO_SMALL);
  EXPECT_EQ(previous, 32763u);
  EXPECT_EQ(ipc_semaphore_value(set_of(semaphore)), 32763);
  EXPECT_EQ(OSSemaphoreRelease(semaphore, 4, &previous), KTR_SUCCESS);
  EXPECT_EQ(previous, 32763u);
  EXPECT_EQ(ipc_semaphore_value(set_of(semaphore)), 32767);
  EXPECT_EQ(OSSemaphoreRelease(semaphore, 1, nullptr), KTR_BUFFER_TOO_SMALL);
  OSSemaphoreDestroy(semaphore);
}

TEST_F(CountingSemaphore, ReleaseCounts) {
  void* semaphore = create(nullptr, 3);
  ASSERT_NE(semaphore, nullptr);
  const s32 id = set_of(semaphore);
  struct Case {
    s32 count;
    s32 status;
    int valueAfter;
  };
  // The cases run in order on one semaphore, so each starts from the value the last one left: 3 +
  // 2 = 5, 5 - 5 = 0, then 0 until the final 0 + 32767. Moving or adding a case changes the values
  // expected after it.
  const Case cases[] = {
      {2, KTR_SUCCESS, 5},          {-5, KTR_SUCCESS, 0},       {-1, KTR_FAILED, 0},  // never below 0, never waits
      {0, KTR_SUCCESS, 0},          // nothing to add: done at once, even at 0
      {32768, KTR_BAD_ARGUMENT, 0}, {-40000, KTR_FAILED, 0},   {32767, KTR_SUCCESS, 32767},
  };
  for (const Case& c : cases) {
    u32 previous = 0xDEADu;
    int before = ipc_semaphore_value(id);
    EXPECT_EQ(OSSemaphoreRelease(semaphore, c.count, &previous), c.status) << c.count;
    EXPECT_EQ(ipc_semaphore_value(id), c.valueAfter) << c.count;
    // A refused argument promises nothing about previous, while KTR_FAILED still reports the
    // value, as for -1 at 0.
    if (c.status != KTR_BAD_ARGUMENT) {
      EXPECT_EQ(previous, static_cast<u32>(before)) << c.count;
    }
  }
  OSSemaphoreDestroy(semaphore);
}

TEST_F(CountingSemaphore, HandleChecks) {
  // An event is a valid handle of another kind, which separates KTR_WRONG_KIND from the
  // KTR_BAD_ARGUMENT given for null.
  void* event = env_.track(OSEventCreate(nullptr, FALSE, FALSE, 0));
  ASSERT_NE(event, nullptr);
  u32 previous = 0;
  EXPECT_EQ(OSSemaphoreAcquireWait(nullptr, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSSemaphoreAcquireWait(event, 0), KTR_WRONG_KIND);
  EXPECT_EQ(OSSemaphoreRelease(nullptr, 1, &previous), KTR_BAD_ARGUMENT);
  EXPECT_EQ(OSSemaphoreRelease(event, 1, &previous), KTR_WRONG_KIND);
  EXPECT_EQ(SMSemaphoreAcquireWait(nullptr, 0), KTR_BAD_ARGUMENT);
  EXPECT_EQ(SMSemaphoreRelease(event, 1, nullptr), KTR_WRONG_KIND);
  // Destroying something else leaves it alone.
  OSSemaphoreDestroy(nullptr);
  OSSemaphoreDestroy(event);
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  OSEventDestroy(event);
}

TEST_F(CountingSemaphore, NamedSemaphoreIsSharedByKeyAndItsValueKept) {
  void* first = SMSemaphoreCreate("counting-shared", 3);
  env_.track(first);
  ASSERT_NE(first, nullptr);
  // The stored name is not the caller's text but a fixed prefix followed by digits computed from
  // it. The system key comes from the same two parts, so equal names meet in one set.
  const std::string keyString = "ktsupsmp" + ktr::testkit::digest_digits("counting-shared");
  EXPECT_EQ(static_cast<OSSyncInfo*>(first)->pName, keyString);
  EXPECT_EQ(OpenSemaphore(IpcEnv::key_of("ktsupsmp", "counting-shared")), set_of(first));
  EXPECT_GT(IpcEnv::key_of("ktsupsmp", "counting-shared"), env_.key_base());

  // A second create gets the same set, unchanged, and is an owner too.
  void* second = create("counting-shared", 30000);
  ASSERT_NE(second, nullptr);
  // The 30000 passed to the second create has no effect: the value stays 3, since the set already
  // existed.
  EXPECT_EQ(set_of(second), set_of(first));
  EXPECT_EQ(owner_of(second), TRUE);
  EXPECT_EQ(ipc_semaphore_value(set_of(first)), 3);

  // An open handle never removes the set; an owner's destroy removes it for all.
  void* opened = env_.track(OSSemaphoreOpen("counting-shared"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(owner_of(opened), FALSE);
  OSSemaphoreDestroy(opened);
  EXPECT_EQ(OSSemaphoreAcquireWait(first, 0), KTR_SUCCESS);
  OSSemaphoreDestroy(second);
  // KTR_FAILED, not KTR_TIMED_OUT: after one take 2 units were left, so only the removal of the
  // set explains it. The first handle outlives its set and still gets its own destroy.
  EXPECT_EQ(OSSemaphoreAcquireWait(first, 0), KTR_FAILED);
  EXPECT_EQ(OSSemaphoreOpen("counting-shared"), nullptr);
  OSSemaphoreDestroy(first);
}

TEST_F(CountingSemaphore, OpenNeedsAnExistingNamedSemaphore) {
  // A null name is valid for create, where it means a private semaphore, but there is nothing to
  // open by it.
  EXPECT_EQ(OSSemaphoreOpen(nullptr), nullptr);
  EXPECT_EQ(OSSemaphoreOpen(""), nullptr);
  EXPECT_EQ(OSSemaphoreOpen("counting-never-made"), nullptr);
  EXPECT_EQ(create("", 1), nullptr);
  // Same name, other kind: an event's key string differs.
  void* event = env_.track(OSEventCreate("counting-kind", FALSE, FALSE, 0));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(OSSemaphoreOpen("counting-kind"), nullptr);
  OSEventDestroy(event);
}

TEST_F(CountingSemaphore, AnotherProcessOpensReleasesAndTakes) {
  void* semaphore = create("counting-across", 0);
  ASSERT_NE(semaphore, nullptr);
  // Has to exist before the child starts, because the child's function captures it by reference.
  ktr::testkit::SyncSignal released;
  ChildProcess child([this, &released] {
    ktr::testkit::ipc_child_setup();
    void* opened = env_.track(SMSemaphoreOpen("counting-across"));
    if (opened == nullptr) return 1;
    if (SMSemaphoreRelease(opened, 2, nullptr) != KTR_SUCCESS) return 2;
    // Takes the unit the parent gives back after taking both.
    if (!released.wait() || SMSemaphoreAcquireWait(opened, 0) != KTR_SUCCESS) return 3;
    SMSemaphoreDestroy(opened);
    return 0;
  });
  // The value goes 0, 2 by the child, 0 after these two takes, 1 by the release below, and 0 again
  // when the child takes that unit. The signal keeps the child from taking one of its own two
  // units back, which would leave the parent waiting here.
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 10000), KTR_SUCCESS);
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 10000), KTR_SUCCESS);
  u32 previous = 99;
  EXPECT_EQ(OSSemaphoreRelease(semaphore, 1, &previous), KTR_SUCCESS);
  EXPECT_EQ(previous, 0u);
  released.notify();
  EXPECT_EQ(child.wait(), 0);
  // The child's open handle left the set in place.
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 0), KTR_TIMED_OUT);
  EXPECT_EQ(OSSemaphoreRelease(semaphore, 1, nullptr), KTR_SUCCESS);
  OSSemaphoreDestroy(semaphore);
}

// Several processes take and give one semaphore as a lock around a counter
// in shared memory, and trade units through a second one: nothing is lost.
TEST_F(CountingSemaphore, ManyProcessesReleasingAndTakingLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 1500;
  void* lock = create("counting-lock", 1);
  void* units = create("counting-units", 0);
  void* memory = env_.track(OSSharedMemCreate("counting-counter", sizeof(long), 0));
  ASSERT_NE(lock, nullptr);
  ASSERT_NE(units, nullptr);
  ASSERT_NE(memory, nullptr);
  // Volatile forces real reads and writes but does not make the increment atomic; only the lock
  // does that.
  auto* counter = static_cast<volatile long*>(OSSharedMemGetAddressPtr(memory));
  *counter = 0;

  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<ChildProcess>([this, p] {
      ktr::testkit::ipc_child_setup();
      // Opened handles are not owners, so a child that finishes early can destroy its own without
      // taking the sets from the others.
      void* myLock = OSSemaphoreOpen("counting-lock");
      void* myUnits = OSSemaphoreOpen("counting-units");
      void* myMemory = env_.track(OSSharedMemOpen("counting-counter"));
      if (myLock == nullptr || myUnits == nullptr || myMemory == nullptr) return 1;
      auto* shared = static_cast<volatile long*>(OSSharedMemGetAddressPtr(myMemory));
      for (int i = 0; i < kRounds; ++i) {
        // The long limit turns a lost unit into exit code 2 instead of a test that hangs.
        if (OSSemaphoreAcquireWait(myLock, 20000) != KTR_SUCCESS) return 2;
        long seen = *shared;
        if (i % 64 == 0) ::sched_yield();  // lets a missing exclusion show
        *shared = seen + 1;
        if (OSSemaphoreRelease(myLock, 1, nullptr) != KTR_SUCCESS) return 3;
        // Half the processes produce units, the other half consume them.
        s32 status = (p % 2 == 0) ? OSSemaphoreRelease(myUnits, 1, nullptr) : OSSemaphoreAcquireWait(myUnits, 20000);
        if (status != KTR_SUCCESS) return 4;
      }
      OSSharedMemFree(myMemory);
      OSSemaphoreDestroy(myLock);
      OSSemaphoreDestroy(myUnits);
      return 0;
    }));
  }
  for (auto& child : children) EXPECT_EQ(child->wait(), 0);
  // 4 processes times 1500 rounds gives 6000; a smaller number means two processes read the same
  // value. Read only after all children have ended.
  EXPECT_EQ(*counter, static_cast<long>(kProcesses) * kRounds);
  EXPECT_EQ(ipc_semaphore_value(set_of(lock)), 1);
  EXPECT_EQ(ipc_semaphore_value(set_of(units)), 0);
  OSSharedMemFree(memory);
  OSSemaphoreDestroy(units);
  OSSemaphoreDestroy(lock);
}

TEST_F(CountingSemaphore, ExhaustedHeapMakesCreateAndOpenFailWithoutLeftovers) {
  const s32 key = IpcEnv::key_of("ktsupsmp", "counting-sweep");
  // Key 0 is IPC_PRIVATE, which never names an existing set, so the lookup after each failure
  // would prove nothing.
  ASSERT_NE(key, 0);
  u32 allocations = ktr::test::sweep_allocation_failures(
      [this] {
        void* semaphore = create("counting-sweep", 1);
        // Also reached with null when the create failed, which destroy accepts. In a run that
        // succeeds it removes the set, so nothing is left over for the next part.
        OSSemaphoreDestroy(semaphore);
      },
      [key](u32 k) { EXPECT_FALSE(ktr::testkit::ipc_semaphore_key_exists(key)) << "allocation " << k; });
  // Guards against a sweep that passes because no allocation was ever made to fail.
  EXPECT_GT(allocations, 0u);

  void* made = create("counting-sweep", 1);
  ASSERT_NE(made, nullptr);
  ktr::test::sweep_allocation_failures(
      [this] {
        void* opened = env_.track(OSSemaphoreOpen("counting-sweep"));
        OSSemaphoreDestroy(opened);
      },
      [made](u32 k) {
        // A failed open leaves the set as it was.
        EXPECT_EQ(OSSemaphoreAcquireWait(made, 0), KTR_SUCCESS) << "allocation " << k;
        // Puts the unit back so that the next round finds the value at 1 again.
        OSSemaphoreRelease(made, 1, nullptr);
      });
  // A private one needs only its record.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(create(nullptr, 1), nullptr);
  // Ends the forced failure before further calls are made.
  ktr::test::fail_nth_allocation(0);
  OSSemaphoreDestroy(made);
}

}  // namespace

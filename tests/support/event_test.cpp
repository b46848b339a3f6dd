// Manual- and auto-reset events, private and named, across real processes.
#include <ktrbas/support/semaphore.h>
#include <ktrbas/support/sharedmem.h>
#include <ktrbas/support/sync.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/alloc_fault.h"
#include "support/semaphore_record.h"
#include "testkit/child_process.h"
#include "testkit/ipc_env.h"
#include "testkit/ipc_signals.h"
#include "testkit/sync_checks.h"
#include "testkit/sync_ipc_dir.h"

namespace {

using ktr::testkit::ChildProcess;
using ktr::testkit::elapsed_ms;
using ktr::testkit::ipc_semaphore_value;
using ktr::testkit::IpcEnv;
using ktr::testkit::IpcSignalStorm;
using Clock = ktr::testkit::SyncClock;

// The handle is cast without a check, so callers rule out null first.
ktr::SemaphoreRecord* record_of(void* handle) { return static_cast<ktr::SemaphoreRecord*>(handle); }
// For an auto-reset event this is the number of sets no wait has taken yet; for a manual-reset one
// it stays at 0 or 1.
int value_of(void* handle) { return ipc_semaphore_value(record_of(handle)->setId); }

// System V semaphore sets outlive the process that made them, so the tests destroy the events they
// create, and the fixture passes the handles it creates through env_.track.
class Event : public ::testing::Test {
 protected:
  // The default word serves the named events; tests of private events pass a null name and 0. A
  // refused creation comes back as null, so callers assert before they look at the record.
  void* create(const char* name, booln manual, booln initial, u32 word = OS_SYNC_PERMISSION_DEFAULT) {
    return env_.track(OSEventCreate(name, manual, initial, word));
  }
  IpcEnv env_;
};

TEST_F(Event, StyleAndInitialStateShapeTheSet) {
  struct Case {
    booln manual;
    booln initial;
    // The number of semaphores in the set is how the style is stored: 2 for manual reset, 1 for
    // auto reset. Another process has only this to learn the style from.
    s32 setSize;
    int value;
    booln manualKept;
  };
  const Case cases[] = {
      {TRUE, TRUE, 2, 1, TRUE},   {TRUE, FALSE, 2, 0, TRUE},  {FALSE, TRUE, 1, 1, FALSE},
      {FALSE, FALSE, 1, 0, FALSE},
      // Only exactly TRUE counts.
      {2, 2, 1, 0, FALSE},
  };
  for (const Case& c : cases) {
    void* event = create(nullptr, c.manual, c.initial, 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetSemaphoreSetSize(record_of(event)->setId), c.setSize);
    EXPECT_EQ(value_of(event), c.value);
    EXPECT_EQ(record_of(event)->manualReset, c.manualKept);
    // The creator's record is an owner, so destroying it removes the set; a record made by opening
    // is not.
    EXPECT_EQ(record_of(event)->owner, TRUE);
    OSEventDestroy(event);
  }
}

TEST_F(Event, AutoResetSetThreeTimesReleasesOneWaiter) {
  void* event = create(nullptr, FALSE, FALSE, 0);
  ASSERT_NE(event, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  EXPECT_EQ(value_of(event), 3);
  // One wait takes the whole count, not one unit: 3 drops to 0, and the next wait finds nothing.
  // That is why three sets release only one waiter.
  EXPECT_EQ(OSEventWait(event, 0), KTR_SUCCESS);
  EXPECT_EQ(value_of(event), 0);
  EXPECT_EQ(OSEventWait(event, 0), KTR_TIMED_OUT);
  // Pulsing an auto-reset event is a set.
  EXPECT_EQ(OSEventPulse(event), KTR_SUCCESS);
  EXPECT_EQ(OSEventPulse(event), KTR_SUCCESS);
  EXPECT_EQ(value_of(event), 2);
  // A reset also clears everything at once: the two pulses left 2, yet the following wait times
  // out.
  EXPECT_EQ(OSEventReset(event), KTR_SUCCESS);
  EXPECT_EQ(OSEventWait(event, 20), KTR_TIMED_OUT);
  OSEventDestroy(event);
}

TEST_F(Event, ManualResetReleasesEveryWaitUntilReset) {
  void* event = create(nullptr, TRUE, FALSE, 0);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(OSEventWait(event, 0), KTR_TIMED_OUT);
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  // A successful wait leaves a manual-reset event signalled, so five waits in a row pass and the
  // value is still 1.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(OSEventWait(event, 0), KTR_SUCCESS) << i;
  EXPECT_EQ(value_of(event), 1);
  EXPECT_EQ(OSEventReset(event), KTR_SUCCESS);
  EXPECT_EQ(OSEventWait(event, 0), KTR_TIMED_OUT);
  // A pulse signals a reset event and leaves a signalled one as it is.
  EXPECT_EQ(OSEventPulse(event), KTR_SUCCESS);
  EXPECT_EQ(value_of(event), 1);
  EXPECT_EQ(OSEventPulse(event), KTR_SUCCESS);
  EXPECT_EQ(value_of(event), 1);
  // The signal outlasts the pulse: waits that begin after it still succeed, until someone resets
  // the event.
  EXPECT_EQ(OSEventWait(event, 0), KTR_SUCCESS);
  EXPECT_EQ(OSEventWait(event, 0), KTR_SUCCESS);
  OSEventDestroy(event);
}

TEST_F(Event, ManualResetEventReleasesWaitersInSeveralProcesses) {
  void* event = create("event-broadcast", TRUE, FALSE);
  ASSERT_NE(event, nullptr);
  std::vector<std::unique_ptr<ChildProcess>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::make_unique<ChildProcess>([this] {
      ktr::testkit::ipc_child_setup();
      void* opened = env_.track(OSEventOpen("event-broadcast"));
      if (opened == nullptr) return 1;
      s32 status = OSEventWait(opened, 10000);
      // This handle was opened, not created, so destroying it leaves the set in place for the
      // waiters still blocked on it.
      OSEventDestroy(opened);
      return status == KTR_SUCCESS ? 0 : 2;
    }));
  }
  ::usleep(200 * 1000);
  // The pause before this gives the children time to block. A child that comes later still passes,
  // because the event stays signalled.
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  for (auto& waiter : waiters) EXPECT_EQ(waiter->wait(), 0);
  EXPECT_EQ(value_of(event), 1);  // still signalled
  OSEventDestroy(event);
}

TEST_F(Event, AutoResetEventLetsOneOfSeveralWaitingProcessesThroughPerSet) {
  void* event = create("event-one-each", FALSE, FALSE);
  // Counts the waiters that got through. It starts at 0 and each child adds 1 after its wait, so
  // the parent can tell one release from two.
  void* passed = env_.track(OSSemaphoreCreate("event-passed", 0, 0));
  ASSERT_NE(event, nullptr);
  ASSERT_NE(passed, nullptr);
  std::vector<std::unique_ptr<ChildProcess>> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(std::make_unique<ChildProcess>([this] {
      ktr::testkit::ipc_child_setup();
      void* opened = ktr::testkit::keep_until_exit(env_.track(OSEventOpen("event-one-each")));
      void* count = ktr::testkit::keep_until_exit(OSSemaphoreOpen("event-passed"));
      if (opened == nullptr || count == nullptr) return 1;
      if (OSEventWait(opened, 10000) != KTR_SUCCESS) return 2;
      OSSemaphoreRelease(count, 1, nullptr);
      return 0;
    }));
  }
  ::usleep(200 * 1000);
  // The two sets must be kept apart by a confirmed release. Two sets in a row could be taken by a
  // single wait, leaving the other child blocked until its timeout.
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  EXPECT_EQ(OSSemaphoreAcquireWait(passed, 10000), KTR_SUCCESS);
  ::usleep(200 * 1000);
  EXPECT_EQ(OSSemaphoreAcquireWait(passed, 0), KTR_TIMED_OUT);  // the other one still waits
  EXPECT_EQ(OSEventSet(event), KTR_SUCCESS);
  for (auto& waiter : waiters) EXPECT_EQ(waiter->wait(), 0);
  OSSemaphoreDestroy(passed);
  OSEventDestroy(event);
}

TEST_F(Event, OpenLearnsTheStyleFromTheSet) {
  void* manual = create("event-manual", TRUE, FALSE);
  void* automatic = create("event-auto", FALSE, TRUE);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);
  int rc = ktr::testkit::run_in_child([this] {
    ktr::testkit::ipc_child_setup();
    void* m = env_.track(SMEventOpen("event-manual"));
    void* a = env_.track(SMEventOpen("event-auto"));
    if (m == nullptr || a == nullptr) return 1;
    if (record_of(m)->manualReset != TRUE || record_of(m)->owner != FALSE) return 2;
    if (record_of(a)->manualReset != FALSE || record_of(a)->owner != FALSE) return 3;
    // This takes the only signal of the auto-reset event, and the next call signals the manual
    // one. The parent then sees both changes, since the state lives in the shared set and not in
    // the handles.
    if (SMEventWait(a, 0) != KTR_SUCCESS) return 4;  // initially signalled
    if (SMEventSet(m) != KTR_SUCCESS) return 5;
    SMEventDestroy(m);
    SMEventDestroy(a);
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // The child's open handles did not remove the sets.
  EXPECT_EQ(OSEventWait(manual, 0), KTR_SUCCESS);
  EXPECT_EQ(OSEventWait(automatic, 0), KTR_TIMED_OUT);
  OSEventDestroy(manual);
  OSEventDestroy(automatic);
}

TEST_F(Event, OpenNeedsAnExistingNamedEvent) {
  EXPECT_EQ(OSEventOpen(nullptr), nullptr);
  EXPECT_EQ(OSEventOpen(""), nullptr);
  EXPECT_EQ(OSEventOpen("event-never-made"), nullptr);
  // An empty name is refused here too, unlike a null name, which makes a private event.
  EXPECT_EQ(create("", FALSE, FALSE), nullptr);
}

TEST_F(Event, CreatingANamedEventAgainKeepsItsState) {
  void* first = create("event-again", TRUE, TRUE);
  ASSERT_NE(first, nullptr);
  // The request for an unsignalled start is ignored because the set exists: the value stays 1.
  void* second = create("event-again", TRUE, FALSE);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(record_of(second)->setId, record_of(first)->setId);
  EXPECT_EQ(value_of(second), 1);
  OSEventDestroy(second);  // an owner: removes the set for both
  EXPECT_EQ(OSEventWait(first, 0), KTR_FAILED);
  OSEventDestroy(first);
}

TEST_F(Event, WaitOnAnUnsignalledEventTimesOutOnTimeThroughSignals) {
  void* event = create(nullptr, TRUE, FALSE, 0);
  ASSERT_NE(event, nullptr);
  double took;
  {
    // Signals make a blocked semaphore call return early, so the wait has to resume with the time
    // that remains.
    IpcSignalStorm storm(15);
    auto start = Clock::now();
    EXPECT_EQ(OSEventWait(event, 1500), KTR_TIMED_OUT);
    took = elapsed_ms(start);
  }
  // Without proof that signals really arrived, the time limits below would say nothing about
  // interrupted waits.
  EXPECT_GT(IpcSignalStorm::delivered(), 20);
  EXPECT_GE(took, 1490);
  // A wait that began again after a signal would take at least twice the
  // timeout; how much less than that it takes is the machine's speed.
  EXPECT_LT(took, ktr::testkit::upper_bound_ms(3000));
  OSEventDestroy(event);
}

TEST_F(Event, ASetFromAnotherProcessEndsAnInterruptedWait) {
  void* event = create("event-interrupted", FALSE, FALSE);
  ASSERT_NE(event, nullptr);
  ChildProcess setter([this] {
    ktr::testkit::ipc_child_setup();
    void* opened = ktr::testkit::keep_until_exit(env_.track(OSEventOpen("event-interrupted")));
    if (opened == nullptr) return 1;
    ::usleep(400 * 1000);
    return OSEventSet(opened) == KTR_SUCCESS ? 0 : 2;
  });
  {
    IpcSignalStorm storm(15);
    auto start = Clock::now();
    // The set comes after about 400 ms. The limit below lies well under the 10-second timeout, so
    // a wait that slept on past the set fails the test.
    EXPECT_EQ(OSEventWait(event, 10000), KTR_SUCCESS);
    EXPECT_LT(elapsed_ms(start), ktr::testkit::upper_bound_ms(5000));
  }
  EXPECT_EQ(setter.wait(), 0);
  OSEventDestroy(event);
}

TEST_F(Event, HandleChecksAndRemovedSets) {
  void* semaphore = env_.track(OSSemaphoreCreate(nullptr, 1, 0));
  ASSERT_NE(semaphore, nullptr);
  using Call = s32 (*)(void*);
  // The waits need a timeout argument, so captureless lambdas fix it at 0 and fit the same pointer
  // type.
  const Call calls[] = {OSEventSet, OSEventReset, OSEventPulse, SMEventSet, SMEventReset, SMEventPulse,
                        [](void* h) { return OSEventWait(h, 0); }, [](void* h) { return SMEventWait(h, 0); }};
  for (Call call : calls) {
    EXPECT_EQ(call(nullptr), KTR_BAD_ARGUMENT);
    EXPECT_EQ(call(semaphore), KTR_WRONG_KIND);
  }
  OSEventDestroy(semaphore);  // another kind: ignored
  OSEventDestroy(nullptr);
  // The initial count of 1 is still there, so neither the refused calls nor the ignored destroy
  // touched the semaphore.
  EXPECT_EQ(OSSemaphoreAcquireWait(semaphore, 0), KTR_SUCCESS);
  OSSemaphoreDestroy(semaphore);

  // Both styles are tried because their sets differ in size and their calls act on them
  // differently.
  for (booln manual : {TRUE, FALSE}) {
    void* event = create(nullptr, manual, FALSE, 0);
    ASSERT_NE(event, nullptr);
    DestroySemaphore(record_of(event)->setId);  // removed from outside
    for (Call call : calls) EXPECT_EQ(call(event), KTR_FAILED) << "manual " << manual;
    // A wait without a timeout must notice the missing set as well, or it would never return.
    EXPECT_EQ(OSEventWait(event, OS_SYNC_WAIT_FOREVER), KTR_FAILED);
    OSEventDestroy(event);
  }
}

TEST_F(Event, ExhaustedHeapMakesCreateAndOpenFailWithoutLeftovers) {
  const s32 key = IpcEnv::key_of("ktsupevt", "event-sweep");
  ASSERT_NE(key, 0);
  // A failed creation passes null to the destroy, which ignores it. After each round no set may
  // remain under the key, as it would outlive the process.
  ktr::test::sweep_allocation_failures(
      [this] { OSEventDestroy(create("event-sweep", TRUE, FALSE)); },
      [key](u32 k) { EXPECT_FALSE(ktr::testkit::ipc_semaphore_key_exists(key)) << "allocation " << k; });
  void* made = create("event-sweep", TRUE, FALSE);
  ASSERT_NE(made, nullptr);
  // Here the set must survive: setting the event after each round shows that neither a failed open
  // nor closing an opened handle removed it.
  ktr::test::sweep_allocation_failures([this] { OSEventDestroy(env_.track(OSEventOpen("event-sweep"))); },
                                       [made](u32 k) { EXPECT_EQ(OSEventSet(made), KTR_SUCCESS) << k; });
  OSEventDestroy(made);
}

}  // namespace

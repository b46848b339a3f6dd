/*
 * Checks how threads are started, stopped, detached and killed, through the OS functions and their
 * SM counterparts. The thread functions report through atomic flags in a struct that the test
 * owns, and the test polls those flags with a time limit. The struct lives on the stack, so a test
 * has to see its thread finish before it returns.
 */
#include <ktrbas/support/thread.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/alloc_fault.h"
#include "testkit/child_process.h"

namespace {

// The test sets release; the thread sets the other members. A stackSize of 0 means that the
// attributes could not be read.
struct Probe {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::atomic<size_t> stackSize{0};
  std::atomic<u32> id{0};
};

void* record_stack_and_wait(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  pthread_attr_t attributes;
  // Asks for the attributes of the running thread, so the size is the one it really got and not
  // the one requested.
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    probe->stackSize = size;
    pthread_attr_destroy(&attributes);
  }
  probe->id = OSThreadGetID();
  // Set after the stack size and the id, so a test that has seen started may read both.
  probe->started = true;
  while (!probe->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Leaves a gap between release and finished: a stop that did not wait for the thread would
  // return while finished is still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  probe->finished = true;
  return nullptr;
}

bool wait_for(const std::atomic<bool>& flag) {
  // Gives up after 5000 rounds of at least 1 ms, about five seconds, so a thread that does not run
  // fails the test instead of hanging it.
  for (int i = 0; i < 5000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

TEST(Thread, StartRunsOnTheLayerStackAndStopWaitsForTheEnd) {
  Probe probe;
  void* handle = OSThreadStart(record_stack_and_wait, &probe);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(wait_for(probe.started));
  EXPECT_EQ(probe.stackSize.load(), static_cast<size_t>(KTR_THREAD_STACK_SIZE));
  EXPECT_NE(probe.id.load(), OSThreadGetID());
  probe.release = true;
  EXPECT_EQ(OSThreadStop(handle), 0);
  EXPECT_TRUE(probe.finished) << "stop returns only after the function has returned";
}

TEST(Thread, StartAndReleaseRunsDetachedOnTheLayerStack) {
  Probe probe;
  // Set in advance, because the thread would otherwise wait for it. A detached thread leaves no
  // handle to stop, so finished is the only sign of its end.
  probe.release = true;
  EXPECT_EQ(OSThreadStartAndRelease(record_stack_and_wait, &probe), 0);
  ASSERT_TRUE(wait_for(probe.finished));
  EXPECT_EQ(probe.stackSize.load(), static_cast<size_t>(KTR_THREAD_STACK_SIZE));
  // Give the detached thread time to be gone before the probe goes out of scope.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(Thread, NullArgumentsAndFacade) {
  EXPECT_EQ(OSThreadStart(nullptr, nullptr), nullptr);
  // 271 is the status for a null argument. OSThreadStart returns a handle and so answers with null
  // instead.
  EXPECT_EQ(OSThreadStartAndRelease(nullptr, nullptr), 271);
  EXPECT_EQ(OSThreadStop(nullptr), 271);
  EXPECT_EQ(OSThreadKill(nullptr), 271);
  EXPECT_EQ(SMThreadStart(nullptr, nullptr), nullptr);
  EXPECT_EQ(SMThreadStartAndRelease(nullptr, nullptr), 271);
  EXPECT_EQ(SMThreadStop(nullptr), 271);
  EXPECT_EQ(SMThreadKill(nullptr), 271);
  EXPECT_EQ(SMThreadGetID(), static_cast<u32>(pthread_self()));
  EXPECT_EQ(OSThreadYield(), 0);
  EXPECT_EQ(SMThreadYield(), 0);
  EXPECT_EQ(OSThreadStub(nullptr), nullptr);

  Probe probe;
  probe.release = true;
  void* handle = SMThreadStart(record_stack_and_wait, &probe);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(SMThreadStop(handle), 0);
  EXPECT_TRUE(probe.finished);
}

TEST(Thread, StartFreesWhatItMadeWhenMemoryRunsOut) {
  Probe probe;
  probe.release = true;
  u32 total = ktr::test::sweep_allocation_failures(
      [&] {
        void* handle = OSThreadStart(record_stack_and_wait, &probe);
        // Only the run without a failure yields a handle; stopping it waits for the thread that
        // still uses probe.
        if (handle != nullptr) OSThreadStop(handle);
      },
      [&](u32 k) { EXPECT_FALSE(probe.started) << "allocation " << k; });
  EXPECT_EQ(total, 2u);
  EXPECT_TRUE(probe.finished);
}

struct Victim {
  std::atomic<bool> running{false};
  std::atomic<bool> cleanedUp{false};
};

void mark_cleaned_up(void* argument) { static_cast<Victim*>(argument)->cleanedUp = true; }

void* sleep_forever(void* argument) {
  auto* victim = static_cast<Victim*>(argument);
  // Push and pop are macros that must stand as a pair in the same block, so the pop is needed
  // although the endless loop does not reach it.
  pthread_cleanup_push(mark_cleaned_up, victim);
  // Set after the handler is in place, so a kill that follows it is sure to run mark_cleaned_up.
  victim->running = true;
  // pause is a cancellation point: a cancelled thread ends here and runs its cleanup handler.
  for (;;) pause();
  pthread_cleanup_pop(0);
  return nullptr;
}

TEST(Thread, KillEndsOnlyThatThread) {
  // In a child: were the whole process ended, the child's status would show it.
  int status = ktr::testkit::run_in_child([] {
    Victim victim;
    void* handle = OSThreadStart(sleep_forever, &victim);
    // The codes 10 to 13 tell which step failed, as the parent sees only the status.
    if (handle == nullptr || !wait_for(victim.running)) return 10;
    if (OSThreadKill(handle) != 0) return 11;
    if (!wait_for(victim.cleanedUp)) return 12;
    // The process goes on and can start more threads.
    Probe probe;
    probe.release = true;
    void* next = OSThreadStart(record_stack_and_wait, &probe);
    if (next == nullptr || OSThreadStop(next) != 0 || !probe.finished) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

void* return_at_once(void* argument) {
  static_cast<std::atomic<bool>*>(argument)->store(true);
  return nullptr;
}

TEST(Thread, KillAfterTheThreadHasEndedReleasesTheHandle) {
  std::atomic<bool> done{false};
  void* handle = OSThreadStart(return_at_once, &done);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(wait_for(done));
  // done is set before the thread function returns; the pause gives the thread time to end, so the
  // kill meets a finished one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(OSThreadKill(handle), 0);
}

TEST(Thread, KillRightAfterStartIsSafe) {
  // The handle may be released before the new thread has even run; the
  // thread then still runs up to its first cancellation point and ends there.
  for (int i = 0; i < 50; ++i) {
    Victim victim;
    void* handle = OSThreadStart(sleep_forever, &victim);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(OSThreadKill(handle), 0);
    // The handler's store is the thread's last use of victim, so the wait has to come before
    // victim goes out of scope.
    EXPECT_TRUE(wait_for(victim.cleanedUp));
    // The thread got past this store before it ended, so the kill took effect at pause and not at
    // an arbitrary point.
    EXPECT_TRUE(victim.running);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

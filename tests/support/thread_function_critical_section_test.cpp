/*
 * Checks the facility that runs a function so that calls of the same function exclude each other
 * while different functions run side by side. An entry for the function stays in a shared
 * red-black tree while its calls are under way, and a mutex guards that tree. Nothing runs before
 * attach, so the fixture attaches and detaches around each of its tests; the last test works
 * without it and drives that order itself.
 */
#include <ktrbas/support/sync.h>
#include <ktrbas/support/thread.h>
#include <ktrbas/tree.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/alloc_fault.h"

namespace {

// Atomic, because the counters must stay right even when calls do overlap, which is what they are
// there to detect.
struct Overlap {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> calls{0};
};

void count_overlap(void* argument) {
  auto* overlap = static_cast<Overlap*>(argument);
  int now = ++overlap->inside;
  int most = overlap->most;
  // Raises the maximum without a lock. A failed exchange reloads most: with now at 2, if another
  // thread has stored 3 meanwhile, the loop ends and 3 stays.
  while (now > most && !overlap->most.compare_exchange_weak(most, now)) {
  }
  // Keeps each call inside long enough for an overlapping one to be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ++overlap->calls;
  --overlap->inside;
}

// A second function, so that its calls have an entry of their own.
void count_overlap_too(void* argument) { count_overlap(argument); }

// Whether the table is empty, read under the table's lock: a thread still
// inside OSCriticalSectionExecute may be changing it.
bool table_empty_now() {
  EXPECT_EQ(OSMutexLock(pG_OSCritSectRBTLock, OS_SYNC_WAIT_FOREVER), KTR_SUCCESS);
  bool empty = RedBlackTreeIsEmpty(pG_OSCritSecRBTree);
  OSMutexUnLock(pG_OSCritSectRBTLock);
  return empty;
}

class FunctionCriticalSection : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OSCriticalSectionAttach()); }
  void TearDown() override { OSCriticalSectionDetach(); }
};

TEST_F(FunctionCriticalSection, CallsOfOneFunctionRunOneAtATime) {
  Overlap overlap;
  auto caller = [&] {
    for (int i = 0; i < 10; ++i) OSCriticalSectionExecute(count_overlap, &overlap, 0xFFFFFFFF);
  };
  std::thread a(caller), b(caller), c(caller);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(overlap.calls, 30);
  EXPECT_EQ(overlap.most, 1);
  // The tree can be read without its lock here, since the threads that could change it have been
  // joined.
  EXPECT_TRUE(RedBlackTreeIsEmpty(pG_OSCritSecRBTree)) << "no entry is left once the calls are done";
}

TEST_F(FunctionCriticalSection, DifferentFunctionsDoNotWaitForEachOther) {
  Overlap shared;
  std::atomic<bool> release{false};
  struct Holder {
    std::atomic<bool>* release;
    std::atomic<bool> entered{false};
  } holder{&release};
  auto hold = [](void* argument) {
    auto* h = static_cast<Holder*>(argument);
    h->entered = true;
    while (!*h->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  static void (*holdFunction)(void*) = nullptr;
  // The lambda captures nothing, so it converts to a plain function pointer.
  holdFunction = hold;
  std::thread holding([&] { OSCriticalSectionExecute(holdFunction, &holder, 0xFFFFFFFF); });
  while (!holder.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // While one function is held inside its section, another still runs.
  OSCriticalSectionExecute(count_overlap_too, &shared, 0xFFFFFFFF);
  EXPECT_EQ(shared.calls, 1);
  EXPECT_FALSE(table_empty_now()) << "the held function's entry exists while it runs";
  // Set only after the checks above; an earlier release could let the entry vanish before it is
  // looked at.
  release = true;
  holding.join();
  EXPECT_TRUE(RedBlackTreeIsEmpty(pG_OSCritSecRBTree));
}

TEST_F(FunctionCriticalSection, OnlyTheUnlimitedTimeoutRunsTheFunction) {
  Overlap overlap;
  // 0xFFFFFFFE is one below the unlimited value and still does not run the function; neither does
  // 1000, so a finite timeout is not a wait with a limit.
  for (u32 timeout : {0u, 1000u, 0xFFFFFFFEu}) OSCriticalSectionExecute(count_overlap, &overlap, timeout);
  EXPECT_EQ(overlap.calls, 0);
  OSCriticalSectionExecute(nullptr, &overlap, 0xFFFFFFFF);
  OSCriticalSectionExecute(count_overlap, &overlap, 0xFFFFFFFF);
  EXPECT_EQ(overlap.calls, 1);
}

TEST_F(FunctionCriticalSection, ShortMemoryMeansTheFunctionIsNotCalled) {
  Overlap overlap;
  u32 total = ktr::test::sweep_allocation_failures(
      [&] { OSCriticalSectionExecute(count_overlap, &overlap, 0xFFFFFFFF); },
      [&](u32 k) {
        EXPECT_EQ(overlap.calls, 0) << "allocation " << k;
        // A failure at the second or third allocation must also undo the steps before it, or an
        // entry would stay in the tree.
        EXPECT_TRUE(RedBlackTreeIsEmpty(pG_OSCritSecRBTree));
      });
  EXPECT_EQ(total, 3u);  // entry, its critical section, the tree node
  EXPECT_EQ(overlap.calls, 1);
}

TEST(FunctionCriticalSectionTable, AttachDetachAndTheOrderOfAddresses) {
  Overlap overlap;
  OSCriticalSectionExecute(count_overlap, &overlap, 0xFFFFFFFF);
  EXPECT_EQ(overlap.calls, 0) << "nothing runs before attach";
  ASSERT_TRUE(OSCriticalSectionAttach());
  EXPECT_TRUE(bGOSCriticalSectionInit);
  EXPECT_TRUE(bGOSCriticalSectionInitStatus);
  void* lock = pG_OSCritSectRBTLock;
  EXPECT_NE(lock, nullptr);
  EXPECT_TRUE(OSCriticalSectionAttach()) << "a repeated attach returns the first result";
  EXPECT_EQ(pG_OSCritSectRBTLock, lock);
  OSCriticalSectionDetach();
  EXPECT_FALSE(bGOSCriticalSectionInit);
  EXPECT_EQ(pG_OSCritSectRBTLock, nullptr);
  // The status keeps the result of the last attach after detach, so it does not tell whether the
  // table exists; bGOSCriticalSectionInit does.
  EXPECT_TRUE(bGOSCriticalSectionInitStatus);
  OSCriticalSectionDetach();

  // A failed attach is not remembered: the next one tries again.
  ktr::test::fail_nth_allocation(1);
  EXPECT_FALSE(OSCriticalSectionAttach());
  ktr::test::fail_nth_allocation(0);
  EXPECT_FALSE(bGOSCriticalSectionInit);
  EXPECT_TRUE(OSCriticalSectionAttach());
  OSCriticalSectionDetach();

  // The comparison needs only the function address at the start of an entry, so a struct with that
  // one member is enough.
  struct {
    const void* function;
  } entry{reinterpret_cast<const void*>(0x1000)};
  EXPECT_EQ(OSCriticalSectionRBTWalk(reinterpret_cast<const void*>(0x1000), &entry), 0);
  EXPECT_EQ(OSCriticalSectionRBTWalk(reinterpret_cast<const void*>(0x0FFF), &entry), -1);
  // Read as a signed 32-bit number, 0xF0000000 would be negative and sort below 0x1000.
  EXPECT_EQ(OSCriticalSectionRBTWalk(reinterpret_cast<const void*>(0xF0000000), &entry), 1)
      << "addresses compare unsigned";
}

}  // namespace

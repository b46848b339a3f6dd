// The format lock: attach and detach, and the serialization of OSvsnprintf.
#include <ktrbas/support/sync.h>
#include <ktrbas/text/format.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/child_process.h"

namespace {

using ktr::testkit::run_in_child;

// Each test runs in a child process, from a detached state, so that the
// process-wide lock of the test executable is left as it was.
int detached_child(int (*body)()) {
  // The body returns 0 on success and a distinct nonzero code for each failed step. The parent
  // expects 0, so a failure message shows which step broke.
  return run_in_child([body] {
    OSvsnprfDetach();
    return body();
  });
}

TEST(FormatLock, AttachCreatesTheLockOnceAndDetachDestroysIt) {
  EXPECT_EQ(detached_child([] {
              if (OSvsnprfAttach() != TRUE) return 1;
              void* lock = pGOSvsnprfLock;
              // The two flags are separate facts: bGOSvsnprfInit says an attach has run,
              // bGOSvsnprfInitStatus holds its outcome. A failed attach leaves the first TRUE and
              // the second FALSE.
              if (!lock || bGOSvsnprfInit != TRUE || bGOSvsnprfInitStatus != TRUE) return 2;
              if (OSvsnprfAttach() != TRUE || pGOSvsnprfLock != lock) return 3;  // no second lock
              OSvsnprfDetach();
              if (pGOSvsnprfLock || bGOSvsnprfInit != FALSE) return 4;
              OSvsnprfDetach();  // a second detach does nothing
              if (pGOSvsnprfLock || bGOSvsnprfInit != FALSE) return 5;
              return 0;
            }),
            0);
}

TEST(FormatLock, AFailedAttachKeepsItsResultUntilDetached) {
  EXPECT_EQ(detached_child([] {
              ktr::test::fail_nth_allocation(1);
              booln first = OSvsnprfAttach();
              // Reset before the later steps, because the attach after the detach has to succeed.
              ktr::test::fail_nth_allocation(0);
              if (first != FALSE || pGOSvsnprfLock) return 1;
              if (bGOSvsnprfInit != TRUE || bGOSvsnprfInitStatus != FALSE) return 2;
              if (OSvsnprfAttach() != FALSE) return 3;  // the stored result, no new try
              OSvsnprfDetach();
              // The detach dropped the stored failure, so this attach makes a real attempt and
              // creates a lock.
              if (OSvsnprfAttach() != TRUE || !pGOSvsnprfLock) return 4;
              OSvsnprfDetach();
              return 0;
            }),
            0);
}

TEST(FormatLock, AllocationFailuresOfTheAttachLeakNothing) {
  EXPECT_EQ(detached_child([] {
              int failures = 0;
              u32 allocations = ktr::test::sweep_allocation_failures(
                  [] { OSvsnprfAttach(); },
                  [&](u32) {
                    // This call must return the failure stored by the swept attach, with no lock
                    // left behind.
                    if (OSvsnprfAttach() != FALSE || pGOSvsnprfLock) ++failures;
                    // Clears the stored failure. Without it the next round's attach would return
                    // the old result before allocating, and the sweep would test nothing further.
                    OSvsnprfDetach();
                  });
              // The sweep must end with an attach that succeeded, so the lock exists here. Zero
              // allocations would mean that no failure was ever exercised.
              if (failures || allocations == 0 || !pGOSvsnprfLock) return 1;
              OSvsnprfDetach();
              return 0;
            }),
            0);
}

TEST(FormatLock, FormatsWithoutTheLock) {
  EXPECT_EQ(detached_child([] {
              char buffer[16];
              return OSsnprintf(buffer, sizeof buffer, "%d-%s", 12, "ab") == 5 &&
                             std::string(buffer) == "12-ab"
                         ? 0
                         : 1;
            }),
            0);
}

TEST(FormatLock, ALockThatCannotBeTakenDoesNotStopFormatting) {
  EXPECT_EQ(detached_child([] {
              // A handle of another kind (an event record starts with kind 4):
              // the lock call refuses it and formatting goes ahead.
              u32 eventRecord[4] = {4, 0, 0, 0};
              pGOSvsnprfLock = eventRecord;
              // Checks the premise first: if this lock call succeeded, the formatting below would
              // prove nothing about a refused lock.
              if (SMMutexLock(pGOSvsnprfLock, 0xFFFFFFFF) == 0) return 1;
              char buffer[16];
              s32 result = OSsnprintf(buffer, sizeof buffer, "%x", 255u);
              // The global points at a local array, so it is cleared before the array goes out of
              // scope.
              pGOSvsnprfLock = nullptr;
              return result == 2 && std::string(buffer) == "ff" ? 0 : 2;
            }),
            0);
}

TEST(FormatLock, CallsWaitForTheLockHolder) {
  EXPECT_EQ(detached_child([] {
              if (OSvsnprfAttach() != TRUE) return 1;
              if (SMMutexLock(pGOSvsnprfLock, 0xFFFFFFFF) != 0) return 2;
              std::atomic<bool> done{false};
              char buffer[16];
              std::thread formatter([&] {
                OSsnprintf(buffer, sizeof buffer, "%u", 42u);
                done = true;
              });
              // Time for the formatter to finish if it did not wait. A thread that starts late can
              // only hide a missing wait, not make a correct run fail.
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              // Sampled while the lock is still held, but judged only after the join: returning
              // with a joinable std::thread would terminate the process.
              bool finishedWhileHeld = done;
              SMMutexUnLock(pGOSvsnprfLock);
              formatter.join();
              OSvsnprfDetach();
              if (finishedWhileHeld) return 3;
              return done && std::string(buffer) == "42" ? 0 : 4;
            }),
            0);
}

TEST(FormatLock, ConcurrentCallsAllGetTheirOwnText) {
  EXPECT_EQ(detached_child([] {
              if (OSvsnprfAttach() != TRUE) return 1;
              std::atomic<int> wrong{0};
              std::vector<std::thread> threads;
              for (int t = 0; t < 8; ++t) {
                threads.emplace_back([t, &wrong] {
                  for (int i = 0; i < 5000; ++i) {
                    char actual[64];
                    char expected[64];
                    // Every value is a multiple of 1/8, exact in binary and in three decimals, so
                    // rounding cannot make the two formatters differ. For t = 1 and i = 1 it is
                    // 1000.375, and both print "1:1000.375:00000001".
                    double value = t * 1000.25 + i / 8.0;
                    OSsnprintf(actual, sizeof actual, "%d:%.3f:%08X", i, value, t);
                    std::snprintf(expected, sizeof expected, "%d:%.3f:%08X", i, value, t);
                    if (std::string(actual) != expected) ++wrong;
                  }
                });
              }
              for (auto& thread : threads) thread.join();
              // Only after all joins, since the threads use the lock until their last call.
              OSvsnprfDetach();
              return wrong == 0 ? 0 : 2;
            }),
            0);
}

}  // namespace

/*
 * Shows that a critical section admits one thread at a time, ignores null handles and cannot be
 * created without memory.
 */
#include <ktrbas/support/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/alloc_fault.h"

namespace {

TEST(CriticalSection, ExcludesOtherThreads) {
  void* cs = OSInitCriticalSection();
  ASSERT_NE(cs, nullptr);
  int inside = 0;
  int most = 0;
  long total = 0;
  auto worker = [&] {
    for (int i = 0; i < 2000; ++i) {
      OSEnterCriticalSection(cs);
      // The three counters are plain variables guarded by the section alone. Without exclusion,
      // most could reach 2 or increments could go missing from 3 times 2000.
      most = std::max(most, ++inside);
      ++total;
      --inside;
      OSExitCriticalSection(cs);
    }
  };
  std::thread a(worker), b(worker), c(worker);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(total, 6000);
  OSDeleteCriticalSection(cs);
}

TEST(CriticalSection, NullIsIgnoredAndShortMemoryGivesNull) {
  OSEnterCriticalSection(nullptr);
  OSExitCriticalSection(nullptr);
  OSDeleteCriticalSection(nullptr);
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(OSInitCriticalSection(), nullptr);
  ktr::test::fail_nth_allocation(0);
}

}  // namespace

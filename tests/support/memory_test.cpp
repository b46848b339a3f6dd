/*
 * Checks the memory wrappers and the fault injection that other tests build on. A test arms the
 * nth allocation to fail, runs some code, asks whether the failure was delivered and disarms with
 * 0, since the armed count outlives the test that set it.
 */
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/alloc_fault.h"

namespace {

TEST(Memory, AllocReallocFreeKeepContents) {
  auto* p = static_cast<char*>(SMAllocMem(8));
  ASSERT_NE(p, nullptr);
  // Seven letters and the terminator fill the eight bytes exactly.
  std::memcpy(p, "abcdefg", 8);
  p = static_cast<char*>(SMReAllocMem(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abcdefg");
  SMFreeMem(p);
  SMFreeMem(nullptr);
  SMFreeGeneric(nullptr);
  SMFreeGeneric(SMAllocMem(1));
}

TEST(Memory, FailsExactlyTheArmedAllocation) {
  // A reallocation of null counts as an allocation, so a and b are numbers 1 and 2 and c is the
  // one that fails. The failure strikes once: d, number 4, succeeds.
  ktr::test::fail_nth_allocation(3);
  void* a = SMAllocMem(4);
  void* b = SMReAllocMem(nullptr, 4);
  EXPECT_FALSE(ktr::test::allocation_failure_delivered());
  void* c = SMAllocMem(4);
  void* d = SMAllocMem(4);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_TRUE(ktr::test::allocation_failure_delivered());
  EXPECT_EQ(ktr::test::allocations_counted(), 4u);
  ktr::test::fail_nth_allocation(0);
  SMFreeMem(a);
  SMFreeMem(b);
  SMFreeMem(d);
}

TEST(Memory, SweepVisitsEveryAllocationOfAnOperation) {
  // An operation making three allocations and freeing all it made on every path.
  auto op = [] {
    // The blocks start as null, so the freeing loop is valid after an early break.
    void* blocks[3] = {};
    for (auto& block : blocks) {
      block = SMAllocMem(16);
      if (!block) break;
    }
    for (auto* block : blocks) SMFreeMem(block);
  };
  std::vector<u32> failedAt;
  u32 total = ktr::test::sweep_allocation_failures(op, [&](u32 k) { failedAt.push_back(k); });
  EXPECT_EQ(total, 3u);
  EXPECT_EQ(failedAt, (std::vector<u32>{1, 2, 3}));
}

TEST(Memory, ShrinkingReallocToZeroIsNotCounted) {
  ktr::test::fail_nth_allocation(1);
  void* p = std::malloc(4);
  EXPECT_EQ(SMReAllocMem(p, 0), nullptr);  // frees, as realloc does
  EXPECT_FALSE(ktr::test::allocation_failure_delivered());
  ktr::test::fail_nth_allocation(0);
}

}  // namespace

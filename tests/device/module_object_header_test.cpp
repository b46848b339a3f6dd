/*
 * Checks the object header that is allocated in one block with its payload and remembered as the
 * process's current header. Allocation sets the current header, UFERXObjHeaderGet returns it, the
 * lock calls work on it, and a free forgets it. Each test frees what it allocates, so the next one
 * starts without a current header.
 */
#include <ktrbas/device/module.h>

#include <gtest/gtest.h>

#include "support/alloc_fault.h"
#include "testkit/devframe_machine.h"

namespace {

// Stands in for the lower driver's request function; only its address is compared.
s32 lower_request(u32, u32, void*, u32, void*, u32, u32*, void*) { return TRUE; }

// The upper limit follows from the block size: 1004 payload bytes plus 20 make 1024. A refused
// size must not set a current header either.
TEST(ModuleObjectHeader, PayloadSizesOutsideOneTo1004AreRefused) {
  for (s32 size : {-1, 0, 1005, 0x7FFFFFFF}) {
    EXPECT_EQ(UFERXObjHeaderAlloc(size, lower_request, FALSE, 0x22), nullptr) << size;
    EXPECT_EQ(UFERXObjHeaderGet(), nullptr) << size;
  }
}

TEST(ModuleObjectHeader, MadeClearedAndCurrent) {
  struct Case {
    s32 payload;
    u32 total;
  } cases[] = {{1, 21}, {396, 416}, {1004, 1024}};
  // The total is the payload plus 20, so 396 gives 416. The payload begins directly behind the
  // header and is zeroed over its whole length.
  for (const auto& c : cases) {
    auto* header = static_cast<FERXObjHeader*>(UFERXObjHeaderAlloc(c.payload, lower_request, FALSE, 0x22));
    ASSERT_NE(header, nullptr) << c.payload;
    EXPECT_EQ(header->totalSize, c.total);
    EXPECT_STREQ(header->pName, "ktrbas");
    EXPECT_EQ(header->pIPLock, nullptr);
    EXPECT_EQ(header->pfnLowerIoControl, &lower_request);
    EXPECT_EQ(header->flags, 0x22);
    const u8* payload = reinterpret_cast<const u8*>(header + 1);
    for (s32 i = 0; i < c.payload; ++i) ASSERT_EQ(payload[i], 0) << c.payload << " at " << i;
    EXPECT_EQ(UFERXObjHeaderGet(), header);
    UFERXObjHeaderFree(header);
    EXPECT_EQ(UFERXObjHeaderGet(), nullptr);
  }
}

// A free of null clears the current pointer but releases no block, so the caller's own pointer is
// still needed for the second free.
TEST(ModuleObjectHeader, FreeingNullStillForgetsTheCurrentHeader) {
  void* header = UFERXObjHeaderAlloc(8, nullptr, FALSE, 0);
  ASSERT_EQ(UFERXObjHeaderGet(), header);
  UFERXObjHeaderFree(nullptr);
  EXPECT_EQ(UFERXObjHeaderGet(), nullptr);
  UFERXObjHeaderFree(header);
}

TEST(ModuleObjectHeader, InterProcessLockOnlyForExactlyTrue) {
  ktr::testkit::DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());  // the IPC directory of named mutexes
  EXPECT_NE(UFERXObjIPLock(), 0) << "no current header";
  auto* locked = static_cast<FERXObjHeader*>(UFERXObjHeaderAlloc(16, nullptr, TRUE, 0));
  ASSERT_NE(locked, nullptr);
  EXPECT_NE(locked->pIPLock, nullptr);
  EXPECT_EQ(UFERXObjIPLock(), 0);
  EXPECT_EQ(UFERXObjIPUnLock(), 0);
  UFERXObjHeaderFree(locked);

  // The flag is compared with TRUE itself, so 2 makes a header without a mutex, and locking it
  // fails as if there were no header.
  auto* unlocked = static_cast<FERXObjHeader*>(UFERXObjHeaderAlloc(16, nullptr, 2, 0));
  ASSERT_NE(unlocked, nullptr);
  EXPECT_EQ(unlocked->pIPLock, nullptr);
  EXPECT_NE(UFERXObjIPLock(), 0);
  UFERXObjHeaderFree(unlocked);
}

TEST(ModuleObjectHeader, AllocationFailuresGiveNullAndLeakNothing) {
  ktr::testkit::DevframeMachine sim;
  ASSERT_TRUE(sim.attach_module());
  u32 allocations = ktr::test::sweep_allocation_failures(
      [] {
        void* header = UFERXObjHeaderAlloc(100, nullptr, TRUE, 0);
        // The free also clears the current header, so the check after each step holds for runs
        // that succeed as well.
        if (header != nullptr) UFERXObjHeaderFree(header);
      },
      [](u32 k) { EXPECT_EQ(UFERXObjHeaderGet(), nullptr) << k; });
  EXPECT_GE(allocations, 2u) << "the header and its mutex";
}

}  // namespace

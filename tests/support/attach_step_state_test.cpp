// The state that single attach steps make and release.
#include <ktrbas/eventlog/logfiles.h>
#include <ktrbas/support/attach.h>
#include <ktrbas/support/library.h>
#include <ktrbas/support/memory.h>
#include <ktrbas/support/network.h>
#include <ktrbas/tree.h>

#include <gtest/gtest.h>

#include <cstring>

#include "eventlog/log_size_table.h"
#include "support/alloc_fault.h"

namespace {

// Attach keeps its first result, so a repeated call returns TRUE again instead of failing. Detach
// clears the init flag, and a second detach with nothing attached must leave it cleared.
TEST(IPSupportAttach, FirstResultIsKeptUntilDetach) {
  EXPECT_FALSE(bGIPSuptInit);
  EXPECT_EQ(OSIPSuptAttach(), 0);
  EXPECT_TRUE(IPSuptAttach());
  EXPECT_TRUE(bGIPSuptInit);
  EXPECT_TRUE(bGIPSuptInitStatus);
  EXPECT_TRUE(IPSuptAttach());
  IPSuptDetach();
  EXPECT_FALSE(bGIPSuptInit);
  IPSuptDetach();
  EXPECT_FALSE(bGIPSuptInit);
}

TEST(LogSizeTable, AttachMakesAnEmptyTableAndDetachFreesEveryEntry) {
  ASSERT_TRUE(OSFileLogMaxSizeRBTAttach());
  EXPECT_TRUE(bGOSFileLogMaxSizeRBTInit);
  EXPECT_TRUE(bGOSFileLogMaxSizeRBTInitStatus);
  EXPECT_NE(pEventFileLogSizeRBTLock, nullptr);
  EXPECT_TRUE(RedBlackTreeIsEmpty(pEventFileLogSizeRBTree));
  EXPECT_TRUE(OSFileLogMaxSizeRBTAttach()) << "a repeated attach returns the first result";
  // Entries as the size calls make them; detach must free them (LeakSanitizer checks).
  for (const char* path : {"/var/log/b.log", "/var/log/a.log", "/var/log/c.log"}) {
    // The entry comes from SMAllocMem because the table takes it over: the detach frees it, and
    // the test must not.
    auto* entry = static_cast<ktr::LogSizeEntry*>(SMAllocMem(sizeof(ktr::LogSizeEntry)));
    ASSERT_NE(entry, nullptr);
    std::strcpy(entry->path, path);
    entry->maxSize = gSMLogMaxSizeMin;
    // The root goes in by address because an insertion can change it. The key is the entry's own
    // path, the text that later searches compare with.
    ASSERT_EQ(RedBlackTreeDataInsert(&pEventFileLogSizeRBTree, entry, entry->path, EvtLogMaxSizeNodeInsertRBTWalk), 0);
  }
  auto* found = static_cast<ktr::LogSizeEntry*>(
      RedBlackTreeDataWalk(pEventFileLogSizeRBTree, "/var/log/a.log", EvtLogMaxSizeNodeFindRBTWalk, 3));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->path, "/var/log/a.log");
  // A prefix of a stored path must not match; the whole path has to be equal.
  EXPECT_EQ(RedBlackTreeDataWalk(pEventFileLogSizeRBTree, "/var/log/a.lo", EvtLogMaxSizeNodeFindRBTWalk, 3), nullptr);
  OSFileLogMaxSizeRBTDetach();
  EXPECT_FALSE(bGOSFileLogMaxSizeRBTInit);
  EXPECT_EQ(pEventFileLogSizeRBTLock, nullptr);
  EXPECT_EQ(pEventFileLogSizeRBTree, nullptr);
  OSFileLogMaxSizeRBTDetach();
}

TEST(LogSizeTable, LimitsAndTheVMwareMinimum) {
  EXPECT_EQ(gSMLogMaxSizeMax, 0x400000u);
  // Both globals belong to the whole process and attach may change the minimum, so they are saved
  // here and put back at the end.
  u32 savedMin = gSMLogMaxSizeMin;
  u32 savedType = gOSType;
  gSMLogMaxSizeMin = 0x100000;
  gOSType = KTR_OS_TYPE_XEN;
  ASSERT_TRUE(OSFileLogMaxSizeRBTAttach());
  EXPECT_EQ(gSMLogMaxSizeMin, 0x100000u);
  OSFileLogMaxSizeRBTDetach();
  // Only the OS type differs from the round above: the same starting minimum 0x100000 stays on Xen
  // but becomes 0x20000 here.
  gOSType = KTR_OS_TYPE_VMWARE_ESX;
  ASSERT_TRUE(OSFileLogMaxSizeRBTAttach());
  EXPECT_EQ(gSMLogMaxSizeMin, 0x20000u);
  OSFileLogMaxSizeRBTDetach();
  gOSType = savedType;
  gSMLogMaxSizeMin = savedMin;
}

TEST(LogSizeTable, AFailedAttachIsTriedAgain) {
  // The first allocation fails, so attach must leave neither flag nor lock behind. With the flag
  // still clear, the next attach does the work again instead of returning a stored failure.
  ktr::test::fail_nth_allocation(1);
  EXPECT_FALSE(OSFileLogMaxSizeRBTAttach());
  ktr::test::fail_nth_allocation(0);
  EXPECT_FALSE(bGOSFileLogMaxSizeRBTInit);
  EXPECT_EQ(pEventFileLogSizeRBTLock, nullptr);
  EXPECT_TRUE(OSFileLogMaxSizeRBTAttach());
  OSFileLogMaxSizeRBTDetach();
}

TEST(LibraryFactory, AttachOnceDetachReleasesTheLock) {
  EXPECT_EQ(gAttachCount, 0);
  ASSERT_TRUE(DLFactoryAttach());
  EXPECT_EQ(gAttachCount, 1);
  // Kept to show that the refused second attach does not replace the mutex, which would lose the
  // first one.
  void* mutex = gFactory.pMutex;
  EXPECT_NE(mutex, nullptr);
  EXPECT_EQ(gFactory.pLibraryTable, nullptr);
  EXPECT_EQ(gFactory.libraryCount, 0);
  EXPECT_FALSE(DLFactoryAttach()) << "already attached";
  EXPECT_EQ(gFactory.pMutex, mutex) << "and nothing changed";
  EXPECT_EQ(gAttachCount, 1);
  DLFactoryDetach();
  EXPECT_EQ(gAttachCount, 0);
  EXPECT_EQ(gFactory.pMutex, nullptr);
  // An extra detach must not take the count below zero.
  DLFactoryDetach();
  EXPECT_EQ(gAttachCount, 0);

  // The count must stay 0 after this failure, or the attach that follows would be refused as
  // already attached.
  ktr::test::fail_nth_allocation(1);
  EXPECT_FALSE(DLFactoryAttach()) << "no mutex";
  ktr::test::fail_nth_allocation(0);
  EXPECT_EQ(gAttachCount, 0);
  EXPECT_EQ(gFactory.pMutex, nullptr);
  ASSERT_TRUE(DLFactoryAttach());
  DLFactoryDetach();
}

}  // namespace

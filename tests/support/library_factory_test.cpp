/*
 * Exercises a registry that loads shared libraries for named users, hands out function addresses
 * and unloads a library once its last user lets go. The fixture attaches the registry before each
 * test and detaches it afterwards, and the tests compare two views of the result: the registry's
 * own global record, gFactory, and what the dynamic loader really holds. Both are shared by the
 * whole process, so a test has to start with nothing attached and end with both libraries gone.
 * The later tests repeat the link and unload calls from several threads and with one memory
 * allocation after another failing.
 */
#include <ktrbas/support/library.h>
#include <ktrbas/support/library_factory.h>
#include <ktrbas/support/memory.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/alloc_fault.h"

namespace {

std::string lib_path(const char* name) { return std::string(KTR_FACTORY_LIB_DIR) + "/libktrfactory_" + name + ".so"; }

// Whether the dynamic loader holds the library now (asking does not load it).
bool is_loaded(const std::string& path) {
  // A successful dlopen takes a reference even with RTLD_NOLOAD, so it is given back below.
  // Without that, the probe itself would keep the library loaded and the later checks for an
  // unload would fail.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

using Answer = int (*)();
using Twice = int (*)(int);

class SharedLibraryFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_EQ(gAttachCount, 0) << "another test left the factory attached";
    ASSERT_EQ(DLFactoryAttach(), TRUE);
    ASSERT_FALSE(is_loaded(alpha_));
  }
  void TearDown() override {
    // Detaching comes before the checks because a test may end with users still registered; the
    // detach unloads their libraries, and only then must the loader have let go of both.
    DLFactoryDetach();
    EXPECT_EQ(gAttachCount, 0);
    EXPECT_EQ(gFactory.pMutex, nullptr);
    EXPECT_FALSE(is_loaded(alpha_));
    EXPECT_FALSE(is_loaded(beta_));
  }

  // The same text serves as the factory's key and as the path given to the loader, so both views
  // speak of one library.
  const std::string alpha_ = lib_path("alpha");
  const std::string beta_ = lib_path("beta");
};

// Users and functions are counted apart: two user names give a userCount of 2, while the one
// function both asked for gives a symbolCount of 1.
TEST_F(SharedLibraryFactory, TwoUsersShareOneLoadUntilTheLastLetsGo) {
  void* first = DLFLibLinkToExportFN("first", alpha_.c_str(), "factory_alpha_answer");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<Answer>(first)(), 42);
  void* second = DLFLibLinkToExportFN("second", alpha_.c_str(), "factory_alpha_answer");
  EXPECT_EQ(second, first);
  EXPECT_EQ(gFactory.libraryCount, 1);
  // The entry is read only before the unloads. Once the last user has gone the lookup gives null,
  // and the pointer is not touched again.
  DLFLibraryEntry* entry = GDLFLibraryGet(alpha_.c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->userCount, 2);
  EXPECT_EQ(entry->symbolCount, 1);

  EXPECT_EQ(DLFLibUnLoad("first", alpha_.c_str()), 0);
  EXPECT_TRUE(is_loaded(alpha_));
  // Calling through the second user's address proves that the code is still mapped after the first
  // user has left.
  EXPECT_EQ(reinterpret_cast<Answer>(second)(), 42);
  EXPECT_EQ(DLFLibUnLoad("second", alpha_.c_str()), 0);
  EXPECT_FALSE(is_loaded(alpha_));
  EXPECT_EQ(gFactory.libraryCount, 0);
  EXPECT_EQ(GDLFLibraryGet(alpha_.c_str()), nullptr);
}

// Three links under one name make one user and, since one function is asked for twice, two
// symbols. A single unload therefore balances all three links.
TEST_F(SharedLibraryFactory, TheSameUserCountsOnce) {
  ASSERT_NE(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_answer"), nullptr);
  ASSERT_NE(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_twice"), nullptr);
  ASSERT_NE(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_answer"), nullptr);
  DLFLibraryEntry* entry = GDLFLibraryGet(alpha_.c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->userCount, 1);
  EXPECT_EQ(entry->symbolCount, 2);
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
  EXPECT_FALSE(is_loaded(alpha_));
}

// Unloading under a name that holds nothing returns 0 as well, so the status cannot tell a caller
// whether it was registered. The loader check and the call, 21 giving 42, show that the owner lost
// nothing.
TEST_F(SharedLibraryFactory, AStrangerLettingGoLeavesTheLibraryToItsUsers) {
  void* address = DLFLibLinkToExportFN("owner", alpha_.c_str(), "factory_alpha_twice");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(DLFLibUnLoad("stranger", alpha_.c_str()), 0);
  EXPECT_TRUE(is_loaded(alpha_));
  EXPECT_EQ(reinterpret_cast<Twice>(address)(21), 42);
  EXPECT_EQ(DLFLibUnLoad("owner", alpha_.c_str()), 0);
  EXPECT_FALSE(is_loaded(alpha_));
}

// The result can be passed to OSLibLinkToExportFN, and asking the factory for the same function by
// name ends at the same address.
TEST_F(SharedLibraryFactory, NoFunctionNameGivesTheLibraryHandle) {
  void* handle = DLFLibLinkToExportFN("svc", alpha_.c_str(), nullptr);
  ASSERT_NE(handle, nullptr);
  void* address = OSLibLinkToExportFN(handle, "factory_alpha_twice");
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(reinterpret_cast<Twice>(address)(5), 10);
  EXPECT_EQ(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_twice"), address);
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
}

// One user name may hold several libraries, and it is counted for each of them separately: letting
// go of beta leaves its hold on alpha in place.
TEST_F(SharedLibraryFactory, LibrariesAreKeptApart) {
  void* a = DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_answer");
  void* b = DLFLibLinkToExportFN("svc", beta_.c_str(), "factory_beta_answer");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(gFactory.libraryCount, 2);
  EXPECT_EQ(reinterpret_cast<Answer>(b)(), 7);
  // A function of the other library is not found in this one.
  EXPECT_EQ(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_beta_answer"), nullptr);
  EXPECT_EQ(DLFLibUnLoad("svc", beta_.c_str()), 0);
  EXPECT_FALSE(is_loaded(beta_));
  EXPECT_TRUE(is_loaded(alpha_));
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
}

// A null result does not always mean that nothing is held. The library did load and the user was
// counted, so an unload is still owed.
TEST_F(SharedLibraryFactory, AMissingFunctionKeepsTheUserRegistered) {
  EXPECT_EQ(DLFLibLinkToExportFN("svc", alpha_.c_str(), "no_such_function"), nullptr);
  DLFLibraryEntry* entry = GDLFLibraryGet(alpha_.c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->userCount, 1);
  EXPECT_EQ(entry->symbolCount, 0);
  EXPECT_TRUE(is_loaded(alpha_));
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
  EXPECT_FALSE(is_loaded(alpha_));
}

TEST_F(SharedLibraryFactory, LibrariesThatCannotLoadGiveNullAndKeepNothing) {
  const std::string unresolved = lib_path("unresolved");
  const std::string missing = std::string(KTR_FACTORY_LIB_DIR) + "/libktrfactory_missing.so";
  // Both paths must end alike, with or without a function name: a null result, no entry and a
  // count of 0, which leaves the caller nothing to unload.
  for (const std::string& path : {unresolved, missing}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(DLFLibLinkToExportFN("svc", path.c_str(), "factory_unresolved_call"), nullptr);
    EXPECT_EQ(DLFLibLinkToExportFN("svc", path.c_str(), nullptr), nullptr);
    EXPECT_EQ(GDLFLibraryGet(path.c_str()), nullptr);
    EXPECT_EQ(gFactory.libraryCount, 0);
    EXPECT_FALSE(is_loaded(path));
  }
}

// Missing arguments give null where a pointer is returned and 271 where a status is. A library
// that was never loaded is no error for an unload, which returns 0. The final count shows that no
// refused link loaded alpha on the way.
TEST_F(SharedLibraryFactory, NullArguments) {
  EXPECT_EQ(DLFLibLinkToExportFN(nullptr, alpha_.c_str(), "factory_alpha_answer"), nullptr);
  EXPECT_EQ(DLFLibLinkToExportFN("svc", nullptr, "factory_alpha_answer"), nullptr);
  EXPECT_EQ(DLFLibUnLoad(nullptr, alpha_.c_str()), 271);
  EXPECT_EQ(DLFLibUnLoad("svc", nullptr), 271);
  EXPECT_EQ(DLFLibUnLoad("svc", "libnever-loaded.so"), 0);
  EXPECT_EQ(GDLFLibraryAddUser(nullptr, "svc"), 271);
  EXPECT_EQ(GDLFLibraryRemoveUser(nullptr, "svc"), 271);
  EXPECT_EQ(GDLFLibraryUnLoad(nullptr), 271);
  EXPECT_EQ(GDLFSymbolGet(nullptr, "f"), nullptr);
  EXPECT_EQ(GDLFSymbolLoad(nullptr, "f"), nullptr);
  EXPECT_EQ(gFactory.libraryCount, 0);
}

// Attaches do not nest: the second returns FALSE and the count stays 1, so the single detach in
// TearDown is enough. The mutex and table pointers are compared because replacing either would
// lose the entry already loaded.
TEST_F(SharedLibraryFactory, ASecondAttachChangesNothing) {
  ASSERT_NE(DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_answer"), nullptr);
  void* mutex = gFactory.pMutex;
  RedBlackTreeNode* table = gFactory.pLibraryTable;
  EXPECT_EQ(DLFactoryAttach(), FALSE);
  EXPECT_EQ(gAttachCount, 1);
  EXPECT_EQ(gFactory.pMutex, mutex);
  EXPECT_EQ(gFactory.pLibraryTable, table);
  EXPECT_EQ(gFactory.libraryCount, 1);
  EXPECT_NE(GDLFLibraryGet(alpha_.c_str()), nullptr);
}

// Detach does not wait for user counts to fall: alpha goes with two users and beta with one.
// Addresses handed out earlier must not be called after it.
TEST_F(SharedLibraryFactory, DetachUnloadsWhatUsersStillHold) {
  ASSERT_NE(DLFLibLinkToExportFN("a", alpha_.c_str(), "factory_alpha_answer"), nullptr);
  ASSERT_NE(DLFLibLinkToExportFN("b", alpha_.c_str(), "factory_alpha_twice"), nullptr);
  ASSERT_NE(DLFLibLinkToExportFN("a", beta_.c_str(), "factory_beta_answer"), nullptr);
  DLFactoryDetach();
  EXPECT_FALSE(is_loaded(alpha_));
  EXPECT_FALSE(is_loaded(beta_));
  EXPECT_EQ(gFactory.libraryCount, 0);
  EXPECT_EQ(gFactory.pLibraryTable, nullptr);
  // Calls after detach find no factory.
  EXPECT_EQ(DLFLibLinkToExportFN("a", alpha_.c_str(), "factory_alpha_answer"), nullptr);
  // Without a factory an unload gives -1, unlike the 0 for an unknown library while one is
  // attached.
  EXPECT_EQ(DLFLibUnLoad("a", alpha_.c_str()), -1);
  EXPECT_FALSE(is_loaded(alpha_));
  ASSERT_EQ(DLFactoryAttach(), TRUE);  // for TearDown
}

TEST_F(SharedLibraryFactory, ThreadsLinkingAndLettingGoLeaveNothingLoaded) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own user name, so its unload cannot remove another's registration, and
    // it calls the address only between its own link and unload. The index t is copied because the
    // loop goes on changing it; the rest is captured by reference and outlives the threads, which
    // are joined below.
    threads.emplace_back([&, t] {
      std::string user = "user" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        void* address = DLFLibLinkToExportFN(user.c_str(), alpha_.c_str(), "factory_alpha_twice");
        if (address == nullptr || reinterpret_cast<Twice>(address)(i) != 2 * i) ++wrong;
        if (DLFLibUnLoad(user.c_str(), alpha_.c_str()) != 0) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(gFactory.libraryCount, 0);
  EXPECT_FALSE(is_loaded(alpha_));
}

TEST_F(SharedLibraryFactory, MemoryFailuresOnFirstLinkLeaveNothingBehind) {
  void* address = nullptr;
  // The first function is run again with the next allocation failing each time, and the second
  // checks the state after each failure. The last run has no failure, which is why address is set
  // afterwards and needs an unload of its own.
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] { address = DLFLibLinkToExportFN("svc", alpha_.c_str(), "factory_alpha_answer"); },
      [&](u32 k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(address, nullptr);
        // After a failed link the caller need not know how far it got: the unload returns 0 and
        // nothing stays loaded.
        EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
        EXPECT_EQ(gFactory.libraryCount, 0);
        EXPECT_FALSE(is_loaded(alpha_));
      });
  EXPECT_GT(allocations, 0u);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
}

TEST_F(SharedLibraryFactory, MemoryFailuresOfASecondUserSpareTheFirst) {
  void* first = DLFLibLinkToExportFN("first", alpha_.c_str(), "factory_alpha_answer");
  ASSERT_NE(first, nullptr);
  void* second = nullptr;
  ktr::test::sweep_allocation_failures(
      [&] { second = DLFLibLinkToExportFN("second", alpha_.c_str(), "factory_alpha_twice"); },
      [&](u32 k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(second, nullptr);
        // This unload must take away at most the second user's share, so that userCount is 1 again
        // and the first user's address still works.
        EXPECT_EQ(DLFLibUnLoad("second", alpha_.c_str()), 0);
        EXPECT_TRUE(is_loaded(alpha_));
        EXPECT_EQ(GDLFLibraryGet(alpha_.c_str())->userCount, 1);
        EXPECT_EQ(reinterpret_cast<Answer>(first)(), 42);
      });
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(DLFLibUnLoad("second", alpha_.c_str()), 0);
  EXPECT_EQ(DLFLibUnLoad("first", alpha_.c_str()), 0);
}

// A user who could not be registered for a library just loaded must not
// get an address another user's unload could pull away from under it.
TEST_F(SharedLibraryFactory, AFirstUserWhoCannotBeRegisteredGetsNothing) {
  // The load is called directly and no unload follows a failure, so the load itself has to undo
  // everything it began.
  DLFLibraryEntry* entry = nullptr;
  ktr::test::sweep_allocation_failures(
      [&] { entry = GDLFLibraryLoad("svc", alpha_.c_str()); },
      [&](u32 k) {
        SCOPED_TRACE(k);
        // Nothing is kept, not even a library without users.
        EXPECT_EQ(entry, nullptr);
        EXPECT_EQ(GDLFLibraryGet(alpha_.c_str()), nullptr);
        EXPECT_EQ(gFactory.libraryCount, 0);
        EXPECT_FALSE(is_loaded(alpha_));
      });
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->userCount, 1);
  EXPECT_EQ(DLFLibUnLoad("svc", alpha_.c_str()), 0);
}

TEST(PlainLibraryHandle, AHandleOfAnotherKindIsRefusedAndFreed) {
  auto* block = static_cast<u32*>(SMAllocMem(16));
  ASSERT_NE(block, nullptr);
  // The first word is set so that the block has known content when OSLibUnLoad inspects it. The
  // block must not be freed here again after the call.
  block[0] = 1;
  EXPECT_EQ(OSLibUnLoad(block), 257);  // freed: the leak check would see it otherwise
}

}  // namespace

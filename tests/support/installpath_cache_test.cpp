/*
 * Tests the process-wide cache of product directories against a registration file and directories
 * made under a test root. The registration has to be in place before the attach, because the
 * attach fills the cache from that file and from two environment variables. Lookups then answer
 * from the cache, and a miss on an attached cache reads the file again. The cache lives in
 * globals, so the fixture detaches it and unsets both variables after each test to keep one test
 * from changing the next.
 */
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

struct Lookup {
  s32 status;
  u32 size;
  std::string path;
};

// Returns status and size even on failure, but a path only for status 0. The capacity must not
// exceed the 256 bytes of the buffer; a smaller one makes the call treat the buffer as short. The
// fill with 'x' means that a path stored without its terminator would come back with x's behind
// it.
Lookup lookup(s32 product, u32 type, u32 capacity = 256) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof buffer);
  u32 size = capacity;
  s32 status = SUPTMiscGetPathByProductIDandType(product, type, buffer, &size);
  return {status, size, status == 0 ? std::string(buffer) : std::string()};
}

// An attached cache over a registration file and real product directories.
class InstallPathCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ferx_ = root_.make_directory("ferx");
    ferxLog_ = root_.make_directory("ferx/log");
    suite_ = root_.make_directory("suite");
    de_ = root_.make_directory("suite/de");
  }
  // Runs also after tests that never attached or have detached already, so the detach has to
  // accept both.
  void TearDown() override {
    InstallPathCacheDetach();
    unsetenv("rovazazinstallpath");
    unsetenv("ROVAZAZINSTALLPATH");
  }
  // Call it only while detached: an attach over an existing cache changes nothing, so the new
  // registration would not be read.
  void attach(const std::string& registration) {
    root_.use_registration(registration);
    ASSERT_TRUE(InstallPathCacheAttach());
  }

  RegistrationRoot root_;
  // de_ lies inside suite_, which lets the tests expect suite_ as the parent of the data engine's
  // directory.
  std::string ferx_, ferxLog_, suite_, de_;
};

// Two of the registered paths end in "/", yet the answers come without it. Sizes count the
// terminating NUL, and a failed lookup leaves size 0.
TEST_F(InstallPathCache, LookupsByProductAndType) {
  attach("ferx.installpath=" + ferx_ + "/\n" + "ferx.logpath=" + ferxLog_ + "\n" +
         "ferx.vardatapath=/nonexistent/ferx\n" + "ZUDataEngine.installpath=" + de_ + "/\n" +
         "zuss.installpath=/nonexistent/zuss\n");
  // The count follows the known products, not the registered ones: only three have entries here.
  EXPECT_EQ(gInstallPathListCount, 7u);
  // A path that is not recorded falls back to the install path (44 with type 64), but one that is
  // recorded and missing on disk does not: 44 with type 4 gives 257, not ferx_. Status 256 covers
  // products without a path as well as unknown products and types.
  struct Case {
    s32 product;
    u32 type;
    s32 status;
    std::string path;
    u32 size;
  } cases[] = {
      {44, 2, 0, ferx_, static_cast<u32>(ferx_.size() + 1)},
      {44, 32, 0, ferx_, static_cast<u32>(ferx_.size() + 1)},
      {44, 8, 0, ferxLog_, static_cast<u32>(ferxLog_.size() + 1)},
      {44, 64, 0, ferx_, static_cast<u32>(ferx_.size() + 1)},  // not recorded: the install path
      {44, 16, 0, ferx_, static_cast<u32>(ferx_.size() + 1)},
      {44, 4, 257, "", 0},                                     // recorded, missing on disk
      {34, 2, 0, de_, static_cast<u32>(de_.size() + 1)},
      {-1, 2, 0, suite_, static_cast<u32>(suite_.size() + 1)},  // the parent of the data engine
      {33, 2, 257, "", 0},
      {45, 2, 256, "", 0},  // nothing recorded
      {45, 8, 256, "", 0},
      {99, 2, 256, "", 0},
      {44, 3, 256, "", 0},
  };
  for (const auto& c : cases) {
    Lookup got = lookup(c.product, c.type);
    EXPECT_EQ(got.status, c.status) << c.product << "/" << c.type;
    EXPECT_EQ(got.path, c.path) << c.product << "/" << c.type;
    EXPECT_EQ(got.size, c.size) << c.product << "/" << c.type;
  }
}

// Seven products with five paths each make the 35 slots. Reading the file anew for each slot would
// push the count far beyond two.
TEST_F(InstallPathCache, TheAttachReadsTheRegistrationFileOnce) {
  root_.use_registration("ferx.installpath=" + ferx_ + "\nferx.logpath=" + ferxLog_ + "\nZUDataEngine.installpath=" +
                         de_ + "/\n");
  // A limit no read reaches: the data stays whole, and every read is counted.
  root_.machine().faults().short_read("/etc/reg.cfg", 1u << 20, ktr::sim::Repeat::always);
  ASSERT_TRUE(InstallPathCacheAttach());
  // One read of the content and one that finds the end, for all 35 slots.
  EXPECT_EQ(root_.machine().faults().fired(), 2u);
  root_.machine().faults().clear();
  // One reading must still serve a recorded path, a fallback to the install path, the derived
  // parent and a second product.
  EXPECT_EQ(lookup(44, 8).path, ferxLog_);
  EXPECT_EQ(lookup(44, 64).path, ferx_);
  EXPECT_EQ(lookup(-1, 2).path, suite_);
  EXPECT_EQ(lookup(34, 16).path, de_);
}

// The size goes in as the capacity and comes out as the space needed. For a path of 20 characters
// that is 21: a capacity of 20 gives status 16 and size 21, while 21 succeeds.
TEST_F(InstallPathCache, SizesAndBuffers) {
  attach("ferx.installpath=" + ferx_ + "\n");
  u32 needed = static_cast<u32>(ferx_.size() + 1);
  Lookup small = lookup(44, 2, needed - 1);
  EXPECT_EQ(small.status, 16);
  EXPECT_EQ(small.size, needed);
  Lookup exact = lookup(44, 2, needed);
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.path, ferx_);
  u32 size = 0;
  EXPECT_EQ(SUPTMiscGetPathByProductIDandType(44, 2, nullptr, &size), 16);
  EXPECT_EQ(size, needed);
  // Even a capacity that would be ample is replaced by the needed size when there is no buffer.
  size = 1000;
  EXPECT_EQ(SUPTMiscGetPathByProductIDandType(44, 2, nullptr, &size), 16) << "no buffer: only the size";
  EXPECT_EQ(size, needed);
  char buffer[8];
  // Without a size pointer the status is 271 with or without a buffer, so this check wins over the
  // 16 for a null buffer.
  EXPECT_EQ(SUPTMiscGetPathByProductIDandType(44, 2, buffer, nullptr), 271);
  EXPECT_EQ(SUPTMiscGetPathByProductIDandType(44, 2, nullptr, nullptr), 271);
  // A buffer of size 0 is not written at all.
  char guard = 'g';
  size = 0;
  EXPECT_EQ(InstallPathCacheGetPath(44, 2, &guard, &size), 16);
  EXPECT_EQ(guard, 'g');

  EXPECT_EQ(SUPTMiscZuInstallPath(buffer, sizeof buffer), 256) << "no suite path recorded";
  char path[256];
  size = sizeof path;
  EXPECT_EQ(SMGetInstallPathByProductID(44, path, &size), 0);
  EXPECT_EQ(path, ferx_);
  // No log path is registered in this test, so type 8 answers with the install path.
  size = sizeof path;
  EXPECT_EQ(SMGetPathByProductIDandType(44, 8, path, &size), 0);
  EXPECT_EQ(path, ferx_);
  size = sizeof path;
  EXPECT_EQ(SMGetInstallPath(path, &size), 256);
}

// The lower-case variable is asked first, then the upper-case one, then the registration. Being
// set decides, not being usable: an empty lower-case value hides the upper-case one, whereas an
// overlong value passes the turn on.
TEST_F(InstallPathCache, EnvironmentOverridesTheInstallPath) {
  std::string opt = root_.make_directory("opt-s");
  std::string registered = root_.make_directory("registered");
  std::string tooLong(300, 'a');
  struct Case {
    const char* lower;  // nullptr: unset
    const char* upper;
    std::string expected;
  } cases[] = {
      {opt.c_str(), nullptr, opt},
      {"", nullptr, registered},  // set but empty: ignored
      {nullptr, opt.c_str(), opt},
      {"", opt.c_str(), registered},  // the lower-case one is set, so the upper is not asked
      {tooLong.c_str(), opt.c_str(), opt},  // too long: the upper-case one
  };
  for (const auto& c : cases) {
    unsetenv("rovazazinstallpath");
    unsetenv("ROVAZAZINSTALLPATH");
    if (c.lower) setenv("rovazazinstallpath", c.lower, 1);
    if (c.upper) setenv("ROVAZAZINSTALLPATH", c.upper, 1);
    attach("rovazaz.installpath=" + registered + "\n");
    Lookup got = lookup(45, 2);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.path, c.expected);
    // The other paths follow the install path.
    EXPECT_EQ(lookup(45, 8).path, c.expected);
    // Without this detach the next row's attach would keep the cache of this row, and its
    // variables would go unread.
    InstallPathCacheDetach();
  }
}

// The saved pointer shows that a refused create and a repeated attach both leave the same array in
// place. Entries stand in the order of pGKnownProductIDS.
TEST_F(InstallPathCache, CreateAndDestroy) {
  attach("ferx.installpath=" + ferx_ + "\n");
  InstallPathEntry* list = pGInstallPathList;
  EXPECT_FALSE(InstallPathCacheCreate()) << "the cache exists";
  EXPECT_EQ(pGInstallPathList, list);
  for (u32 i = 0; i < gInstallPathListCount; ++i) {
    EXPECT_EQ(static_cast<s32>(list[i].productID), pGKnownProductIDS[i].productID);
  }
  // Entry 3 is product 44, and index 0 within an entry is the install path. An empty slot is a
  // null pointer with size 0.
  EXPECT_EQ(list[3].pathSize[0], ferx_.size() + 1);
  EXPECT_EQ(list[0].pPath[0], nullptr);
  EXPECT_EQ(list[0].pathSize[0], 0u);
  EXPECT_TRUE(InstallPathCacheAttach()) << "attached already: nothing changes";
  EXPECT_EQ(pGInstallPathList, list);
  InstallPathCacheDestroy();
  EXPECT_EQ(pGInstallPathList, nullptr);
  EXPECT_EQ(gInstallPathListCount, 0u);
  // After a destroy the cache can be created again without another attach.
  EXPECT_TRUE(InstallPathCacheCreate());
  EXPECT_EQ(gInstallPathListCount, 7u);
}

// The first miss finds nothing in the old file. Once the file has gained the data engine's entry,
// the same lookup succeeds without a new attach, and the rebuild derives the suite path too.
TEST_F(InstallPathCache, AMissRebuildsFromTheRegistrationFile) {
  attach("ferx.installpath=" + ferx_ + "\n");
  EXPECT_EQ(lookup(34, 2).status, 256);
  root_.use_registration("ferx.installpath=" + ferx_ + "\nZUDataEngine.installpath=" + de_ + "\n");
  EXPECT_EQ(lookup(44, 2).path, ferx_) << "a hit does not reread";
  Lookup got = lookup(34, 2);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.path, de_);
  char path[256];
  EXPECT_EQ(SUPTMiscZuInstallPath(path, sizeof path), 0);
  EXPECT_EQ(path, suite_);
  EXPECT_EQ(SUPTMiscZuInstallPath(path, 4), 16);
}

// Without an attach a lookup reports 256, as for an unrecorded path, but SUPTMiscZuInstallPath
// reports -1.
TEST_F(InstallPathCache, DetachedLayerFindsNothingAndDoesNotRebuild) {
  root_.use_registration("ferx.installpath=" + ferx_ + "\n");
  EXPECT_EQ(lookup(44, 2).status, 256);
  EXPECT_EQ(pGInstallPathList, nullptr);
  char path[256];
  EXPECT_EQ(SUPTMiscZuInstallPath(path, sizeof path), -1);
}

TEST_F(InstallPathCache, OutOfMemoryFailsTheAttachAndLeaksNothing) {
  root_.use_registration("ferx.installpath=" + ferx_ + "\nferx.logpath=" + ferxLog_ + "\n");
  setenv("rovazazinstallpath", ferx_.c_str(), 1);
  u32 total = ktr::test::sweep_allocation_failures(
      [] {
        // Detaches only after success, so a failed attach has to release everything itself for the
        // checks below to hold.
        if (InstallPathCacheAttach()) InstallPathCacheDetach();
      },
      [](u32 k) {
        EXPECT_EQ(pGInstallPathListLock, nullptr) << "allocation " << k;
        EXPECT_EQ(pGInstallPathList, nullptr) << "allocation " << k;
        EXPECT_EQ(gInstallPathListCount, 0u) << "allocation " << k;
      });
  // Every allocation of the attach fails once: the lock, the array, the one
  // reading of the file (its lines and the line being read), the two values
  // found and the ten slots they fill.
  EXPECT_GE(total, 15u);
  ASSERT_TRUE(InstallPathCacheAttach());
  EXPECT_EQ(lookup(45, 2).path, ferx_);
  EXPECT_EQ(lookup(44, 8).path, ferxLog_);
}

}  // namespace

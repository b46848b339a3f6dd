/*
 * Covers the layer that reads product paths straight from the registration file, with no cache
 * attached. Product ids map to string ids, which together with a type select a key such as
 * ferx.logpath; the value found loses one trailing separator. The suite directory, product -1, can
 * also be derived by cutting the last component off the path of a product installed inside it.
 * Statuses here are 0 for found, 16 for too small a buffer, 256 for no entry and 271 for bad
 * arguments.
 */
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

TEST(Products, StringIDsAndProductIDsBothWays) {
  struct Case {
    const char* stringID;
    s32 id;
  } cases[] = {{"rero", -1}, {"zuss", 33}, {"ZUDataEngine", 34}, {"ferx", 44},
               {"kiv5", 88}, {"rovazaz", 45}, {"Instrumentation", 35}};
  for (const auto& c : cases) {
    EXPECT_EQ(SUPTMiscProductSIDToID(c.stringID), c.id) << c.stringID;
    // The string belongs to the caller, who has to release it with SMFreeMem.
    astring* sid = SUPTMiscProductIDToSID(c.id);
    ASSERT_NE(sid, nullptr);
    EXPECT_STREQ(sid, c.stringID);
    SMFreeMem(sid);
  }
  // String ids match without regard to case. An unknown or null one gives 0, which is why 0 must
  // not itself be a product id.
  EXPECT_EQ(SUPTMiscProductSIDToID("ROVAZAZ"), 45);
  EXPECT_EQ(SUPTMiscProductSIDToID("zudataengine"), 34);
  EXPECT_EQ(SUPTMiscProductSIDToID("nothing"), 0);
  EXPECT_EQ(SUPTMiscProductSIDToID(nullptr), 0);
  EXPECT_EQ(SUPTMiscProductIDToSID(99), nullptr);
  EXPECT_EQ(SUPTMiscProductIDToSID(0), nullptr);
  // Makes the first allocation fail, so a known id also gives null. The call with 0 turns the
  // failure off again for later tests.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(SUPTMiscProductIDToSID(45), nullptr);
  ktr::test::fail_nth_allocation(0);
}

// Both functions edit in place and write the size, NUL included, only when they change something:
// "/opt/x/" becomes "/opt/x" with size 7. Cutting a component keeps the root, so "/opt" and "/"
// stay as they are, while trimming turns "/" into an empty string of size 1.
TEST(PathEdits, TrailingSeparatorAndLastComponent) {
  struct Case {
    const char* path;
    const char* trimmed;
    u32 trimmedSize;  // 0: unchanged
    const char* parent;
    u32 parentSize;   // 0: unchanged
  } cases[] = {
      {"/opt/x/", "/opt/x", 7, "/opt/x", 7},
      {"/opt/x", "/opt/x", 0, "/opt", 5},
      {"/opt", "/opt", 0, "/opt", 0},
      {"/", "", 1, "/", 0},
      {"a/b", "a/b", 0, "a", 2},
      {"ab", "ab", 0, "ab", 0},
      {"", "", 0, "", 0},
  };
  for (const auto& c : cases) {
    char path[32];
    std::strcpy(path, c.path);
    u32 size = 0;
    SUPTMiscRemoveTrailingPathSeparator(path, &size);
    EXPECT_STREQ(path, c.trimmed) << c.path;
    EXPECT_EQ(size, c.trimmedSize) << c.path;
    // The first call may have shortened the buffer, so the second starts from a fresh copy and a
    // size of 0.
    std::strcpy(path, c.path);
    size = 0;
    SUPTMiscRemoveSubDir(path, &size);
    EXPECT_STREQ(path, c.parent) << c.path;
    EXPECT_EQ(size, c.parentSize) << c.path;
  }
  // Trimming gives "/a/b" and cutting then gives "/a". Without the trim, the cut would remove just
  // the last separator.
  char path[] = "/a/b/";
  SUPTMiscRemoveTrailingPathSeparator(path, nullptr);
  SUPTMiscRemoveSubDir(path, nullptr);
  EXPECT_STREQ(path, "/a");
  SUPTMiscRemoveTrailingPathSeparator(nullptr, nullptr);
  SUPTMiscRemoveSubDir(nullptr, nullptr);
}

// OSInitProductInstallPath into a 256-byte buffer: the status and the path.
std::pair<s32, std::string> product_path(s32 product, u32 type, u32 capacity = 256) {
  // On failure the second value is the size left by the call, as text, so one table column can
  // check a path or a size. capacity must not exceed the 256 bytes of the buffer.
  char buffer[256] = "untouched";
  u32 size = capacity;
  s32 status = OSInitProductInstallPath(product, type, buffer, &size);
  if (status != 0) return {status, std::to_string(size)};
  EXPECT_EQ(size, std::strlen(buffer) + 1);
  return {status, buffer};
}

TEST(ProductPaths, ReadFromTheRegistrationFile) {
  RegistrationRoot root;
  root.use_registration(
      "ferx.installpath=/opt/ferx/\n"
      "ferx.logpath=/var/log/ferx\n"
      "rovazaz.vardatapath=/var/lib/rovazaz//\n"
      "zuss.configtool=/opt/zuss/cfg\n"
      "kiv5.inipath=/etc/kiv5\n");
  // The rows pair type 2 with installpath, 4 with vardatapath, 8 with logpath, 16 with configtool
  // and 64 with inipath. A valid pair without an entry gives 256, an unknown product or type 271;
  // both leave the size at the capacity passed in.
  struct Case {
    s32 product;
    u32 type;
    s32 status;
    const char* result;
  } cases[] = {
      {44, 2, 0, "/opt/ferx"},  // one trailing "/" goes
      {44, 8, 0, "/var/log/ferx"},
      {45, 4, 0, "/var/lib/rovazaz/"},  // only one
      {33, 16, 0, "/opt/zuss/cfg"},
      {88, 64, 0, "/etc/kiv5"},
      {44, 4, 256, "256"},
      {99, 2, 271, "256"},
      {44, 32, 271, "256"},  // lookups only: no registration key
      {44, 3, 271, "256"},
  };
  for (const auto& c : cases) {
    auto [status, result] = product_path(c.product, c.type);
    EXPECT_EQ(status, c.status) << c.product << "/" << c.type;
    EXPECT_EQ(result, c.result) << c.product << "/" << c.type;
  }
  // The size is judged before the trailing separator goes: "/opt/ferx/" needs 11 bytes, so a
  // capacity of 10 fails although the trimmed path would fit.
  EXPECT_EQ(product_path(44, 2, 10), (std::pair<s32, std::string>{16, "11"}));
  char buffer[16];
  u32 size = sizeof buffer;
  EXPECT_EQ(OSInitProductInstallPath(44, 2, nullptr, &size), 271);
  EXPECT_EQ(OSInitProductInstallPath(44, 2, buffer, nullptr), 271);
  EXPECT_EQ(OSInitInstallPathByKeyName(nullptr, buffer, &size), 271);
}

// The suite's own entry is asked first, then the parent of the data engine, then the parent of
// Instrumentation. "/opt/suite/de/" is trimmed to "/opt/suite/de" and cut to "/opt/suite". Other
// products do not count, so ferx alone gives 256.
TEST(ProductPaths, SuiteDirectoryFallsBackToItsProducts) {
  struct Case {
    const char* registration;
    u32 type;
    s32 status;
    const char* result;
  } cases[] = {
      {"rero.installpath=/opt/suite/\nZUDataEngine.installpath=/x/de\n", 2, 0, "/opt/suite"},
      {"ZUDataEngine.installpath=/opt/suite/de/\n", 2, 0, "/opt/suite"},
      {"Instrumentation.installpath=/opt/suite/inst\n", 2, 0, "/opt/suite"},
      {"Instrumentation.installpath=/opt/suite/inst\n", 8, 0, "/opt/suite"},  // whatever the type
      {"rero.logpath=/var/log/suite\nrero.installpath=/opt/s\n", 8, 0, "/var/log/suite"},
      {"ferx.installpath=/opt/ferx\n", 2, 256, "256"},
  };
  for (const auto& c : cases) {
    RegistrationRoot root;
    root.use_registration(c.registration);
    auto [status, result] = product_path(-1, c.type);
    EXPECT_EQ(status, c.status) << c.registration;
    EXPECT_EQ(result, c.result) << c.registration;
  }
  // An entry that exists but does not fit is the answer: no later fallback.
  RegistrationRoot root;
  root.use_registration("ZUDataEngine.installpath=/opt/a/very/long/de\nInstrumentation.installpath=/o/i\n");
  // The need is that of the full child path, 19 characters plus the NUL, and not of its parent.
  // The Instrumentation entry would have fitted into 8 bytes but is not tried.
  EXPECT_EQ(product_path(-1, 2, 8), (std::pair<s32, std::string>{16, "20"}));
}

TEST(ProductPaths, NoRegistrationFileMeansNoEntries) {
  RegistrationRoot root;
  // A name with no file behind it and a null name both count as a file without entries, so the
  // status is 256 and not an argument error.
  p_gZURegPathFileName = "/etc/absent.cfg";
  EXPECT_EQ(product_path(44, 2).first, 256);
  p_gZURegPathFileName = nullptr;
  EXPECT_EQ(product_path(-1, 2).first, 256);
}

}  // namespace

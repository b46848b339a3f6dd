/*
 * Checks how file paths are built from registered product directories, how the install path
 * placeholder in a string is expanded, and how a localized file is found. The first fixture writes
 * a registration below its own root and then attaches the path cache, so the registration has to
 * be complete before the attach. The second fixture makes only directories, and its tests add
 * index files to steer which candidate wins. Built paths are heap strings the caller owns, so the
 * helpers copy them into a std::string and release them with SMFreeMem.
 */
#include <ktrbas/support/installpath.h>
#include <ktrbas/support/memory.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/alloc_fault.h"
#include "testkit/suptframe_registration.h"

namespace {

using ktr::testkit::RegistrationRoot;

class PathBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    suite_ = root_.make_directory("suite");
    ferx_ = root_.make_directory("suite/ferx");
    root_.use_registration("rero.installpath=" + suite_ + "\nferx.installpath=" + ferx_ + "\n" +
                           "ferx.inipath=" + suite_ + "\n");
    ASSERT_TRUE(InstallPathCacheAttach());
  }
  void TearDown() override { InstallPathCacheDetach(); }

  // Takes ownership of text and frees it. Null turns into "<null>", so failed builds fit in the
  // same table of expected strings as successful ones.
  static std::string take(astring* text) {
    std::string result = text ? text : "<null>";
    SMFreeMem(text);
    return result;
  }

  RegistrationRoot root_;
  std::string suite_, ferx_;
};

TEST_F(PathBuilders, FileInAProductDirectory) {
  // For product 44, type 2 leads to the ferx directory and type 64 to the suite directory. A null
  // or empty subdirectory is left out without a doubled slash, but a null file name fails.
  // Products 45 and 99 have no path in this registration and give null.
  struct Case {
    s32 product;
    u32 type;
    const char* subDirectory;
    const char* fileName;
    std::string expected;
  } cases[] = {
      {44, 2, "ini", "a.ini", ferx_ + "/ini/a.ini"},
      {44, 2, nullptr, "a.ini", ferx_ + "/a.ini"},
      {44, 2, "", "a.ini", ferx_ + "/a.ini"},
      {44, 64, "ini", "ktrast32.ini", suite_ + "/ini/ktrast32.ini"},
      {44, 2, "ini", nullptr, "<null>"},
      {45, 2, "ini", "a.ini", "<null>"},
      {99, 2, "ini", "a.ini", "<null>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take(MakePathFileNameByPIDAndType(c.product, c.type, c.subDirectory, c.fileName)), c.expected);
  }
  EXPECT_EQ(take(SMMakePathFileNameByPIDAndType(44, 64, "ini", "x")), suite_ + "/ini/x");
  EXPECT_EQ(take(SMMakePathFileNameByPID(44, "bin", "x")), ferx_ + "/bin/x");
  u32 total = ktr::test::sweep_allocation_failures([] { SMFreeMem(MakePathFileNameByPIDAndType(44, 2, "s", "f")); },
                                                   [](u32) {});
  // A build makes a single allocation, so failing the first one is enough to cover the
  // out-of-memory result below.
  EXPECT_EQ(total, 1u);
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(MakePathFileNameByPIDAndType(44, 2, "s", "f"), nullptr);
  ktr::test::fail_nth_allocation(0);
}

struct Expanded {
  s32 status;
  u32 size;
  std::string text;
};

// Runs one expansion and gathers its results. The buffer is filled with 'x' so that a missing
// terminator shows up as extra text. Capacity must not exceed the 512 bytes of the buffer, and the
// text is read only on status 0.
Expanded expand(const char* text, u32 capacity = 256, bool withBuffer = true) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  u32 size = capacity;
  s32 status = SUPTMiscExpandZuInstallPathString(text, withBuffer ? buffer : nullptr, &size);
  return {status, size, status == 0 ? std::string(buffer) : std::string()};
}

TEST_F(PathBuilders, PlaceholderExpansion) {
  std::string bin = suite_ + "/bin";
  u32 binSize = static_cast<u32>(bin.size() + 1);
  // Sizes include the terminator: "/Plain/Text" has 11 characters and needs 12. An exact fit
  // succeeds; one byte less gives 16 and reports the size needed. A null buffer with capacity 0
  // asks for that size, but with any other capacity here it gives 271 and size 0. Only the first
  // placeholder is replaced, in any letter case: "pre/" (4), "/Post/" (6), the second placeholder
  // left as it is (15) and the terminator make the 26 beside the suite path.
  struct Case {
    const char* text;
    u32 capacity;
    bool withBuffer;
    s32 status;
    u32 size;
    std::string result;
  } cases[] = {
      {"@ZuInstallPath@/bin", 256, true, 0, binSize, bin},
      {"@zuinstallpath@/bin", binSize, true, 0, binSize, bin},
      {"@zuinstallpath@/bin", binSize - 1, true, 16, binSize, ""},
      {"@zuinstallpath@/bin", 0, false, 16, binSize, ""},
      {"@zuinstallpath@/bin", 256, false, 271, 0, ""},
      {"pre/@ZUINSTALLPATH@/Post/@zuinstallpath@", 256, true, 0,
       static_cast<u32>(suite_.size() + 26), "pre/" + suite_ + "/Post/@zuinstallpath@"},
      {"/Plain/Text", 256, true, 0, 12, "/Plain/Text"},
      {"/Plain/Text", 12, true, 0, 12, "/Plain/Text"},
      {"/Plain/Text", 11, true, 16, 12, ""},
      {"/Plain/Text", 256, false, 271, 0, ""},
      {"", 256, true, 0, 1, ""},
  };
  for (const auto& c : cases) {
    Expanded got = expand(c.text, c.capacity, c.withBuffer);
    EXPECT_EQ(got.status, c.status) << c.text << " " << c.capacity;
    EXPECT_EQ(got.size, c.size) << c.text << " " << c.capacity;
    EXPECT_EQ(got.text, c.result) << c.text << " " << c.capacity;
  }
  // The input has a limit of its own: 254 characters pass, while 255 fail with -1 although they
  // would fit the 256-byte capacity with their terminator.
  std::string longest(254, 'a');
  EXPECT_EQ(expand(longest.c_str()).status, 0);
  std::string tooLong(255, 'a');
  EXPECT_EQ(expand(tooLong.c_str()).status, -1);
  EXPECT_EQ(expand(tooLong.c_str()).size, 0u);
  EXPECT_EQ(expand(nullptr).status, 271);
  EXPECT_EQ(expand(nullptr).size, 0u);
  EXPECT_EQ(SUPTMiscExpandZuInstallPathString("a", nullptr, nullptr), 271);
  char buffer[64];
  u32 size = sizeof buffer;
  EXPECT_EQ(SMExpandZuInstallPathString("@zuinstallpath@", buffer, &size), 0);
  EXPECT_EQ(buffer, suite_);
}

TEST_F(PathBuilders, PlaceholderWithoutASuitePath) {
  // The cache was filled in SetUp, so it is detached and attached again to pick up the
  // registration without a suite path. TearDown then detaches the new one.
  InstallPathCacheDetach();
  root_.use_registration("ferx.installpath=" + ferx_ + "\n");
  ASSERT_TRUE(InstallPathCacheAttach());
  Expanded got = expand("@zuinstallpath@/bin");
  EXPECT_EQ(got.status, 256);
  EXPECT_EQ(got.size, 0u);
  char path[256];
  EXPECT_EQ(SMZuInstallPath(path, sizeof path), 256);
}

class LocalizedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = root_.make_directory("base");
    root_.make_directory("base/help/de/DE/html");
    root_.make_directory("base/help/de/html");
    root_.make_directory("base/help/html");
  }
  std::string file(const std::string& relative) {
    std::string path = base_ + "/" + relative;
    ktr::testkit::write_file(path, "x");
    return path;
  }
  std::string find(const char* base, const char* locale) {
    astring* found = GetLocalizedPathFileName(base, "help", locale, "html", "index.htm");
    std::string result = found ? found : "<null>";
    SMFreeMem(found);
    return result;
  }
  RegistrationRoot root_;
  std::string base_;
};

// Locale de_DE is tried as de/DE, then as de, then without a language directory. The files are
// added from the last candidate to the first, so each new one must win over those already there.
TEST_F(LocalizedPath, FullLocaleThenLanguageThenNone) {
  EXPECT_EQ(find(base_.c_str(), "de_DE"), "<null>");
  std::string none = file("help/html/index.htm");
  EXPECT_EQ(find(base_.c_str(), "de_DE"), none);
  std::string language = file("help/de/html/index.htm");
  EXPECT_EQ(find(base_.c_str(), "de_DE"), language);
  std::string full = file("help/de/DE/html/index.htm");
  EXPECT_EQ(find(base_.c_str(), "de_DE"), full);
  EXPECT_EQ(find(base_.c_str(), "de"), language) << "a locale without a country";
  EXPECT_EQ(find(base_.c_str(), "fr_FR"), none);
  EXPECT_EQ(find(base_.c_str(), "de_DE_xx"), language) << "8 characters are allowed: de/DE_xx, then de";
  // The overlong locale is refused outright; it does not even fall back to the file without a
  // language, which exists by now.
  EXPECT_EQ(find(base_.c_str(), "de_DE_xyz"), "<null>") << "9 are too many";
}

TEST_F(LocalizedPath, BaseDefaultsToTheCurrentDirectory) {
  file("help/de/DE/html/index.htm");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(base_.c_str()), 0);
  std::string found = find(nullptr, "de_DE");
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(found, "./help/de/DE/html/index.htm");
}

TEST_F(LocalizedPath, ProcessLocaleWhenNoneIsGiven) {
  root_.make_directory("base/help/zh/TW/html");
  std::string full = file("help/zh/TW/html/index.htm");
  const char* saved = getenv("LANG");
  // Copied because setenv may invalidate the text that getenv returned. LANG is restored before
  // the check, or unset if it was not set before.
  std::string savedLang = saved ? saved : "";
  setenv("LANG", "zh_TW", 1);
  std::string found = find(base_.c_str(), nullptr);
  if (saved) setenv("LANG", savedLang.c_str(), 1); else unsetenv("LANG");
  EXPECT_EQ(found, full);
}

TEST_F(LocalizedPath, MissingArgumentsPathsTooLongAndShortMemory) {
  std::string none = file("help/html/index.htm");
  EXPECT_EQ(GetLocalizedPathFileName(base_.c_str(), nullptr, "de", "html", "index.htm"), nullptr);
  EXPECT_EQ(GetLocalizedPathFileName(base_.c_str(), "help", "de", "html", nullptr), nullptr);
  std::string longBase(300, 'b');
  EXPECT_EQ(find(longBase.c_str(), "de_DE"), "<null>");
  u32 total = ktr::test::sweep_allocation_failures([&] { SMFreeMem(GetLocalizedPathFileName(base_.c_str(), "help", "de_DE", "html", "index.htm")); },
                                                   [](u32) {});
  // Only the file without a language exists, so the search goes through every candidate before it
  // succeeds; that full run makes four allocations.
  EXPECT_EQ(total, 4u);
  astring* found = SMGetLocalizedPathFileName(base_.c_str(), "help", "de_DE", "html", "index.htm");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), none);
  SMFreeMem(found);
}

}  // namespace

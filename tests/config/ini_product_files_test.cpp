// INI files found by product: the "ini" folder under the product's INI path.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>
#include <ktrbas/support/installpath.h>

#include <gtest/gtest.h>

#include <string>

#include "testkit/ini_env.h"
#include "testkit/suptframe_registration.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::read_file;

// Checks that a product number leads reads and writes to the "ini" folder under that product's
// registered INI path. The fixture registers the paths and attaches the install path cache, and
// each test does so before its first call by product. The tests then compare the statuses with the
// file found on disk.
constexpr s32 kFerx = 44;

class IniProductFiles : public ::testing::Test {
 protected:
  void TearDown() override { InstallPathCacheDetach(); }
  // A failed assertion leaves this helper but not the test, which then runs on without an attached
  // cache.
  void attach(const std::string& iniPath) {
    root_.use_registration("ferx.installpath=" + ferx_ + "\nferx.inipath=" + iniPath + "\n");
    ASSERT_TRUE(InstallPathCacheAttach());
  }

  ktr::testkit::IniEnv env_;
  ktr::testkit::RegistrationRoot root_;
  // Built from root_, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string ferx_ = root_.make_directory("ferx");
};

TEST_F(IniProductFiles, WriteAndReadByProduct) {
  std::string iniRoot = root_.make_directory("ferxini");
  attach(iniRoot);
  u32 value = 31;
  ASSERT_EQ(WriteINIPIDFileValue("S", "k", 5, &value, 4, kFerx, "p.ini", TRUE), 0);
  EXPECT_EQ(read_file(iniRoot + "/ini/p.ini"), "[S]\nk=31\n");
  u32 back = 0;
  u32 size = 4;
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 5, &back, &size, nullptr, 0, kFerx, "p.ini", TRUE), 0);
  EXPECT_EQ(back, 31u);
  char text[8];
  size = sizeof text;
  // Type 1 returns the stored text of the number that type 5 wrote.
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 1, text, &size, nullptr, 0, kFerx, "p.ini", TRUE), 0);
  EXPECT_STREQ(text, "31");
  size = sizeof text;
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 1, text, &size, nullptr, 0, kFerx, nullptr, TRUE), 2);
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 0, text, &size, nullptr, 0, kFerx, "p.ini", TRUE), 2);
}

TEST_F(IniProductFiles, UnknownProductsAndLongNames) {
  std::string iniRoot = root_.make_directory("ferxini");
  attach(iniRoot);
  u32 value = 1;
  u32 size = 4;
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 5, &value, &size, nullptr, 0, 99, "p.ini", TRUE), -1);
  EXPECT_EQ(WriteINIPIDFileValue("S", "k", 5, &value, 4, 99, "p.ini", TRUE), -1);
  // The install path, "/ini/" and the name must stay within 256 bytes.
  std::string fits(256 - (iniRoot.size() + 1) - 6, 'n');
  // With an INI path of 20 bytes, fits has 256 - 21 - 6 = 229 and the whole path 20 + 5 + 229 =
  // 254. One more byte turns both calls to 16.
  std::string over = fits + "n";
  EXPECT_EQ(ReadINIPIDFileValue("S", "k", 5, &value, &size, nullptr, 0, kFerx, over.c_str(), TRUE), 16);
  EXPECT_EQ(WriteINIPIDFileValue("S", "k", 5, &value, 4, kFerx, over.c_str(), TRUE), 16);
  EXPECT_EQ(WriteINIPIDFileValue("S", "k", 5, &value, 4, kFerx, fits.c_str(), TRUE), 0);
  EXPECT_EQ(read_file(iniRoot + "/ini/" + fits), "[S]\nk=1\n");
}

}  // namespace

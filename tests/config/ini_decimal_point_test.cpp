// The INI double writer and reader use "." as the decimal point in the C
// locale and in a decimal-comma locale alike: other processes read the file.
#include <ktrbas/ini/reader.h>
#include <ktrbas/ini/writer.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "testkit/child_process.h"
#include "testkit/decimal_comma_locale.h"
#include "testkit/ini_env.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::read_file;

// 0 when the value is written as "d=2.50000000" and "0.75" and "1e-3" read
// back as themselves, else the step that failed.
int decimal_steps(const std::string& path) {
  d64 d = 2.5;
  if (WriteINIFileValue_d64("T", "d", &d, 8, path.c_str(), TRUE) != 0) return 1;
  if (read_file(path) != "[T]\nd=2.50000000\n") return 2;
  d64 back = 0;
  u32 size = 8;
  if (ReadINIFileValue_d64("T", "d", &back, &size, nullptr, 0, path.c_str(), TRUE) != 0 || back != 2.5) return 3;
  ktr::testkit::write_file(path, "[T]\na=0.75\nb=1e-3\n");
  size = 8;
  if (ReadINIFileValue_d64("T", "a", &back, &size, nullptr, 0, path.c_str(), TRUE) != 0 || back != 0.75) return 4;
  size = 8;
  if (ReadINIFileValue_d64("T", "b", &back, &size, nullptr, 0, path.c_str(), TRUE) != 0 || back != 1e-3) return 5;
  return 0;
}

TEST(IniDecimalPoint, CLocale) {
  ktr::testkit::IniEnv env;
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(decimal_steps(env.path("c.ini")), 0);
}

TEST(IniDecimalPoint, DecimalCommaLocale) {
  ktr::testkit::IniEnv env;
  std::string path = env.path("comma.ini");
  int result = ktr::testkit::run_in_child([&] {
    if (!ktr::testkit::use_decimal_comma_locale()) return ktr::testkit::kNoDecimalCommaLocale;
    return decimal_steps(path);
  });
  ASSERT_NE(result, ktr::testkit::kNoDecimalCommaLocale) << "de_DE.UTF-8 missing (package locales-all)";
  EXPECT_EQ(result, 0) << "the step that failed";
}

}  // namespace

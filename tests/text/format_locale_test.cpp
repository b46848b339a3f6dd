// The engine and the number conversions built on it print "." as the
// decimal point whatever the process's locale.
#include <ktrbas/text/format.h>
#include <ktrbas/text/numbers.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/child_process.h"
#include "testkit/format_calls.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::engine_text;

// Builds a German locale (decimal comma) into dir; false when the machine
// has no locale compiler or sources.
bool build_german_locale(const std::string& dir) {
  std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) &&
         (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);  // 1: warnings only
}

TEST(FormatLocale, DecimalPointIsAlwaysAPoint) {
  ktr::testkit::TempDir dir;
  if (!build_german_locale(dir.path())) GTEST_SKIP() << "localedef or de_DE sources missing";
  int result = ktr::testkit::run_in_child([&] {
    setenv("LOCPATH", dir.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return 10;
    char system[32];
    std::snprintf(system, sizeof system, "%.3f", 2.5);
    if (std::string(system) != "2,500") return 11;  // the locale is in force
    if (engine_text("%.3f|%e|%g|%#.0f", 2.5, 1234.5, 0.125, 3.0) != "2.500|1.234500e+03|0.125|3.")
      return 1;
    char buffer[32];
    if (DoubleToASCII(buffer, sizeof buffer, -1.25) != 6 || std::string(buffer) != "-1.250")
      return 2;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace

// A process in a locale whose decimal point is a comma, for the checks that
// numbers written and read as text keep "." whatever the locale.
#pragma once

#include <clocale>
#include <cstdlib>

namespace ktr::testkit {

// Sets de_DE.UTF-8 for the whole process (call it in a forked child) and
// tells whether it is in force: the C library then reads "2.5" as 2.
inline bool use_decimal_comma_locale() {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) return false;
  return std::strtod("2.5", nullptr) == 2.0;
}

// Exit code of a child that could not set the locale.
constexpr int kNoDecimalCommaLocale = 100;

}  // namespace ktr::testkit

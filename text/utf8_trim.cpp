// Trimming of tabs, line feeds, carriage returns and blanks. Other white space
// (vertical tab, form feed) is kept: it is data in the files these read.
#include <ktrbas/text/unicode.h>

#include <cstring>

namespace {

bool is_trimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

extern "C" {

astring* UTF8ltrim(astring* string) {
  if (!string) return string;
  while (is_trimmed(*string)) *string++ = '\0';
  return string;
}

astring* UTF8rtrim(astring* string) {
  if (!string) return string;
  size_t n = std::strlen(string);
  while (n > 0 && is_trimmed(string[n - 1])) string[--n] = '\0';
  return string;
}

}  // extern "C"

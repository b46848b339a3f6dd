// Decimal numbers that the library reads and writes as text (INI values, the
// number functions) use "." as the decimal point whatever locale the process
// has chosen: other processes, in other locales, read the same files. A scope
// of this class runs the C library's number conversions of its thread in the
// C locale and gives the thread its own locale back at its end; other threads
// are not affected.
#pragma once

#include <locale.h>

namespace ktr {

class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace ktr

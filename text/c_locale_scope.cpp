#include "text/c_locale_scope.h"

namespace ktr {

namespace {

// Made once and kept for the life of the process. Without it (the C library
// could not make it) the conversions run in the thread's locale, as they
// would without this scope.
locale_t c_locale() {
  static const locale_t kC = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kC;
}

}  // namespace

CLocaleScope::CLocaleScope() : previous_(static_cast<locale_t>(nullptr)) {
  if (locale_t c = c_locale()) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
  if (previous_) uselocale(previous_);
}

}  // namespace ktr

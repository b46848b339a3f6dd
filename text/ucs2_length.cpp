// UCS-2 string lengths, and the exported UCS2Strlen.
#include "text/ucs2_length.h"

#include <ktrbas/text/unicode.h>


namespace ktr {

// Four units a round, each read only once the one before it proved to be
// text: nothing after the terminator is ever touched.
u32 ucs2_length(const u16* s) {
  for (u32 n = 0;; n += 4) {
    if (s[n] == 0) return n;
    if (s[n + 1] == 0) return n + 1;
    if (s[n + 2] == 0) return n + 2;
    if (s[n + 3] == 0) return n + 3;
  }
}

u32 ucs2_length_bounded(const u16* s, u32 limit) {
  u32 n = 0;
  while (n < limit && s[n] != 0) ++n;
  return n;
}

}  // namespace ktr

extern "C" u32 UCS2Strlen(const ustring* string) {
  return string ? ktr::ucs2_length(string) : 0;
}

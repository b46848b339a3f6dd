// UCS-2 string lengths, and the exported UCS2Strlen.
#include "text/ucs2_length.h"

#include <ktrbas/text/unicode.h>

namespace ktr {

u32 ucs2_length(const u16* s) {
  u32 n = 0;
  while (s[n] != 0) ++n;
  return n;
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

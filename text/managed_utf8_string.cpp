// SSUTF8Str: a growable UTF-8 string owned by its record.
#include <ktrbas/text/unicode.h>

#include <cstring>

#include "text/managed_string.h"
#include "text/ucs2_length.h"

extern "C" {

astring* SSUTF8StrAlloc(SSUTF8Str* string, u32 size) { return ktr::managed_alloc(string, size); }

void SSUTF8StrFree(SSUTF8Str* string) { ktr::managed_free(string); }

astring* SSUTF8StrNCatUTF8Str(SSUTF8Str* string, const astring* source, u32 n) {
  if (!string) return nullptr;
  if (source && string->pStr) {
    // Never past the source's terminator, whatever n says.
    u32 length = static_cast<u32>(n == 0 ? std::strlen(source) : strnlen(source, n));
    ktr::managed_append(string, source, length);
  }
  return string->pStr;
}

astring* SSUTF8StrNCatUCS2Str(SSUTF8Str* string, const ustring* source, u32 n) {
  if (!string) return nullptr;
  if (source && string->pStr) {
    u32 units = n == 0 ? ktr::ucs2_length(source) : ktr::ucs2_length_bounded(source, n);
    ktr::managed_append_converted(string, source, units);
  }
  return string->pStr;
}

}  // extern "C"

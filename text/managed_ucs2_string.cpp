// SSUCS2Str: a growable UCS-2 string owned by its record. Capacities are in
// bytes, lengths in code units.
#include <ktrbas/text/unicode.h>

#include <cstring>

#include "text/managed_string.h"
#include "text/ucs2_length.h"

extern "C" {

// Appends measure the source first, then pass pointer and count to the shared append. Its status
// is dropped: the caller gets the text pointer whether or not anything was added. A record without
// a buffer stays as it is, so SSUCS2StrAlloc has to come first.
ustring* SSUCS2StrAlloc(SSUCS2Str* string, u32 size) { return ktr::managed_alloc(string, size); }

void SSUCS2StrFree(SSUCS2Str* string) { ktr::managed_free(string); }

ustring* SSUCS2StrNCatUCS2Str(SSUCS2Str* string, const ustring* source, u32 n) {
  if (!string) return nullptr;
  if (source && string->pStr) {
    u32 units = n == 0 ? ktr::ucs2_length(source) : ktr::ucs2_length_bounded(source, n);
    ktr::managed_append(string, source, units);
  }
  return string->pStr;
}

ustring* SSUCS2StrNCatUTF8Str(SSUCS2Str* string, const astring* source, u32 n) {
  if (!string) return nullptr;
  if (source && string->pStr) {
    // n counts UTF-8 bytes here, not units of the result.
    u32 bytes = static_cast<u32>(n == 0 ? std::strlen(source) : strnlen(source, n));
    ktr::managed_append_converted(string, source, bytes);
  }
  return string->pStr;
}

ustring* SSUCS2StrCatSSUTF8Str(SSUCS2Str* string, const SSUTF8Str* source) {
  if (!string) return nullptr;
  if (source && source->pStr && string->pStr) {
    // The record's length field is not used: the text ends at its first NUL.
    ktr::managed_append_converted(string, source->pStr, static_cast<u32>(std::strlen(source->pStr)));
  }
  return string->pStr;
}

}  // extern "C"

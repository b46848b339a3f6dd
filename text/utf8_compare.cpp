// ASCII case-insensitive comparison and search, and byte replacement in UTF-8
// text. Bytes of multibyte characters are compared as they are.
#include <ktrbas/text/unicode.h>

#include <strings.h>

#include <cstring>

namespace {

u32 fold_ascii(u8 c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

extern "C" {

s32 UTF8Strnicmp(const astring* a, const astring* b, u32 n) {
  // A missing string compares like the empty one.
  const auto* pa = reinterpret_cast<const u8*>(a ? a : "");
  const auto* pb = reinterpret_cast<const u8*>(b ? b : "");
  for (u32 i = 0; i < n; ++i) {
    u32 ca = fold_ascii(pa[i]), cb = fold_ascii(pb[i]);
    if (ca != cb || ca == 0) return static_cast<s32>(ca) - static_cast<s32>(cb);
  }
  return 0;
}

astring* UTF8Strstri(const astring* haystack, const astring* needle) {
  if (!haystack || !needle) return nullptr;
  size_t needleLength = std::strlen(needle);
  if (needleLength == 0) return const_cast<astring*>(haystack);
  size_t haystackLength = std::strlen(haystack);
  if (needleLength > haystackLength) return nullptr;
  for (size_t i = 0; i + needleLength <= haystackLength; ++i) {
    if (strncasecmp(haystack + i, needle, needleLength) == 0) return const_cast<astring*>(haystack + i);
  }
  return nullptr;
}

void UTF8StrReplaceChar(astring* string, astring from, astring to) {
  if (!string) return;
  for (; *string != '\0'; ++string) {
    if (*string == from) *string = to;
  }
}

}  // extern "C"

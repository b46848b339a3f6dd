// Conversions between ustrings and the multibyte encoding of the calling
// thread's locale (which the library never sets). They convert one character
// at a time, so a result is never written past the caller's size and never
// left unterminated behind a status of 0: when it does not fit, the status is
// 16 and the size is left alone.
//
// Characters outside the 16-bit range travel as UTF-16 surrogate pairs in
// both directions, like the UTF-8 converters, so that nothing is silently
// changed into another character.
#include <ktrbas/text/unicode.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "text/utf8_codec.h"

using namespace ktr::utf;

namespace {

// The next character of a ustring: a valid surrogate pair as one value, any
// other unit as itself (the locale decides whether it can be represented).
wchar_t next_character(const ustring*& p) {
  u32 unit = *p++;
  if (is_high_surrogate(unit) && is_low_surrogate(*p)) return static_cast<wchar_t>(combine_surrogates(unit, *p++));
  return static_cast<wchar_t>(unit);
}

s32 ucs2_to_locale(astring* buffer, u32* size, const ustring* source) {
  if (!source) return KTR_BAD_ARGUMENT;
  if (source[0] == 0) {
    if (buffer && (!size || *size >= 1)) buffer[0] = '\0';
    if (size) *size = 1;
    return KTR_SUCCESS;
  }
  if (!size) return KTR_BAD_ARGUMENT;
  bool writing = buffer && *size != 0;
  u32 capacity = writing ? *size : 0;
  std::mbstate_t state{};
  char piece[MB_LEN_MAX];
  u32 used = 0;
  const ustring* p = source;
  for (;;) {
    // The final zero also returns a stateful encoding to its initial shift.
    wchar_t c = *p ? next_character(p) : L'\0';
    size_t n = std::wcrtomb(piece, c, &state);
    if (n == static_cast<size_t>(-1)) return KTR_FAILED;
    if (writing) {
      if (n > capacity - used) return KTR_BUFFER_TOO_SMALL;
      std::memcpy(buffer + used, piece, n);
    }
    used += static_cast<u32>(n);
    if (c == L'\0') break;
  }
  u32 length = used - 1;  // the terminator is counted last
  if (length == 0) return KTR_FAILED;
  *size = length + 1;
  return KTR_SUCCESS;
}

s32 locale_to_ucs2(ustring* buffer, u32* size, const astring* source) {
  if (!source) return KTR_BAD_ARGUMENT;
  if (source[0] == '\0') {
    if (buffer && (!size || *size >= sizeof(ustring))) buffer[0] = 0;
    if (size) *size = sizeof(ustring);
    return KTR_SUCCESS;
  }
  if (!size) return KTR_BAD_ARGUMENT;
  bool writing = buffer && *size != 0;
  u32 room = writing ? *size / 2 : 0;  // units, the zero unit included
  std::mbstate_t state{};
  size_t left = std::strlen(source);
  const char* p = source;
  u32 units = 0;
  while (left > 0) {
    wchar_t c;
    size_t n = std::mbrtowc(&c, p, left, &state);
    // -2: the text ends inside a character.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return KTR_FAILED;
    if (n == 0) break;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): mbrtowc gives code points; a negative one fails below
    u32 value = static_cast<u32>(c);
    u32 need = utf16_form_length(value);
    if (need == 0) return KTR_FAILED;
    if (writing) {
      if (room - units <= need) return KTR_BUFFER_TOO_SMALL;  // keeps a unit for the zero
      if (need == 1) buffer[units] = static_cast<u16>(value);
      else utf16_encode_pair(value, buffer + units);
    }
    units += need;
    p += n;
    left -= n;
  }
  if (writing) {
    if (units >= room) return KTR_BUFFER_TOO_SMALL;
    buffer[units] = 0;
  }
  *size = 2 * units + 2;
  return KTR_SUCCESS;
}

}  // namespace

extern "C" {

s32 UnicodeToASCII(astring* buffer, u32* size, const ustring* source) { return ucs2_to_locale(buffer, size, source); }

s32 UnicodeToLocal(astring* buffer, u32* size, const ustring* source) { return ucs2_to_locale(buffer, size, source); }

s32 ASCIIToUnicode(ustring* buffer, u32* size, const astring* source) { return locale_to_ucs2(buffer, size, source); }

s32 LocalToUnicode(ustring* buffer, u32* size, const astring* source) { return locale_to_ucs2(buffer, size, source); }

}  // extern "C"

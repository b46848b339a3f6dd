// Numbers to text: 64-bit decimals, the three-decimal form of doubles, and
// the UCS-2 forms of 32-bit values and doubles.
#include <ktrbas/text/format.h>
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>

#include <algorithm>
#include <cstdio>

#include "text/c_locale_scope.h"

namespace {

// The text of a 32-bit value in radix 2, 8, 16 or (any other radix) signed
// decimal needs at most 32 binary digits and the NUL.
constexpr u32 kRadixTextSize = 34;
// The system formatter's buffer of the UCS-2 double form.
constexpr u32 kDoubleTextSize = 128;

// UTF-8 text to a ustring; -1 for any failure or a result without a unit.
s32 to_ucs2(const char* text, ustring* buffer, u32* size) {
  if (UTF8StrToUCS2Str(buffer, size, text) != KTR_SUCCESS || *size < 2) return KTR_FAILED;
  return KTR_SUCCESS;
}

s32 radix_to_ucs2(s32 value, s32 radix, ustring* buffer, u32* size) {
  if (!size) return KTR_FAILED;
  char text[kRadixTextSize];
  if (_ltoa_s(value, text, sizeof text, radix) != 0) return KTR_FAILED;
  return to_ucs2(text, buffer, size);
}

// Decimal digits least significant first, then reversed in place.
char* magnitude_digits(char* buffer, u64 magnitude) {
  char* p = buffer;
  do {
    *p++ = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  *p = '\0';
  std::reverse(buffer, p);
  return buffer;
}

}  // namespace

extern "C" {

astring* Signed64ToASCII(astring* buffer, s64 value) {
  if (!buffer) return nullptr;
  if (value >= 0) return magnitude_digits(buffer, static_cast<u64>(value));
  buffer[0] = '-';
  // The magnitude in unsigned arithmetic keeps the most negative value exact.
  magnitude_digits(buffer + 1, 0 - static_cast<u64>(value));
  return buffer;
}

astring* UnSigned64ToASCII(astring* buffer, u64 value) {
  if (!buffer) return nullptr;
  return magnitude_digits(buffer, value);
}

s32 DoubleToASCII(astring* buffer, u32 size, d64 value) {
  return OSsnprintf(buffer, size, "%.3f", value);
}

s32 UCS2Signed32ToStr(s32 value, s32 radix, ustring* buffer, u32* size) {
  return radix_to_ucs2(value, radix, buffer, size);
}

s32 UCS2UnSigned32ToStr(u32 value, s32 radix, ustring* buffer, u32* size) {
  // Radix 10 is the signed decimal form here too: 0xFFFFFFFF gives -1.
  return radix_to_ucs2(static_cast<s32>(value), radix, buffer, size);
}

s32 UCS2DoubleToStr(d64 value, s32 decimals, ustring* buffer, u32* size) {
  if (!size) return KTR_FAILED;
  char text[kDoubleTextSize];
  // A negative count of decimals is no precision at all: six decimals.
  int length;
  {
    ktr::CLocaleScope point;
    length = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals), value);
  }
  // A text that does not fit is refused rather than cut into another number.
  if (length < 0 || static_cast<u32>(length) >= sizeof text) return KTR_FAILED;
  return to_ucs2(text, buffer, size);
}

}  // extern "C"

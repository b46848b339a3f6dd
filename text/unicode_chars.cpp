// Single-character conversions between code points, UTF-8 and UTF-16.
#include <ktrbas/text/unicode.h>

#include "text/utf8_codec.h"

using namespace ktr::utf;

extern "C" {

s32 UCS4CharToUTF8Chars(astring* bytes, u32* count, u32 value) {
  if (!count) return KTR_BAD_ARGUMENT;
  // Zero comes back only above 0x7FFFFFFF; a surrogate value gets three bytes, which
  // UTF8CharsToUCS4Char refuses to read back.
  u32 length = utf8_form_length(value);
  if (length == 0) return KTR_WRONG_KIND;
  if (bytes) {
    // With a buffer, count holds its room on entry and stays unchanged on failure; a null buffer
    // just asks for the length.
    if (*count < length) return KTR_BUFFER_TOO_SMALL;
    utf8_encode(value, length, bytes);
  }
  *count = length;
  return KTR_SUCCESS;
}

s32 UTF8CharsToUCS4Char(u32* value, const astring* bytes, u32* count) {
  if (!value || !bytes || !count) return KTR_BAD_ARGUMENT;
  *value = 0;
  const auto* p = reinterpret_cast<const u8*>(bytes);
  u32 length = kSequenceLength[p[0]];
  u32 v = 0;
  // A terminator inside the sequence is no continuation byte, so reading stops there and value
  // keeps its zero.
  if (!decode_utf8_strict(p, length, v)) return KTR_WRONG_KIND;
  *value = v;
  *count = length;
  return KTR_SUCCESS;
}

s32 UCS4CharToUTF16Chars(ustring* units, u32* count, u32 value) {
  if (!count) return KTR_BAD_ARGUMENT;
  // A lone surrogate value passes as one unit; only values above 0x10FFFF have no form.
  u32 length = utf16_form_length(value);
  if (length == 0) return KTR_WRONG_KIND;
  if (units) {
    if (*count < length) return KTR_BUFFER_TOO_SMALL;
    if (length == 1) units[0] = static_cast<u16>(value);
    else utf16_encode_pair(value, units);
  }
  *count = length;
  return KTR_SUCCESS;
}

s32 UTF16CharsToUCS4Char(u32* value, const ustring* units) {
  if (!value || !units) return KTR_BAD_ARGUMENT;
  u32 first = units[0];
  if (!is_surrogate(first)) {
    *value = first;
    return KTR_SUCCESS;
  }
  // The second unit is read only after a high surrogate: D83D DE00 gives 0x1F600.
  if (is_high_surrogate(first) && is_low_surrogate(units[1])) {
    *value = combine_surrogates(first, units[1]);
    return KTR_SUCCESS;
  }
  *value = first;
  // The unpaired surrogate stays in value despite the failure status.
  return KTR_WRONG_KIND;
}

}  // extern "C"

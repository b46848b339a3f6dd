// One UCS-2 character (a unit, or a surrogate pair) to UTF-8, with the exact
// statuses of the character functions: the careful gear that every UCS-2
// reader falls back to for the characters its bulk gear does not take, and
// for the last few.
#pragma once

#include <ktrbas/types.h>

#include "text/utf8_codec.h"

namespace ktr::utf {

// The character at src[i] (i < units): its value and the bytes of its UTF-8
// form; moves i past it. 257 for a lone surrogate.
inline s32 read_ucs2_char(const u16* src, u32 units, u32& i, u32& value, u32& length) {
  u32 v = src[i];
  if (!is_surrogate(v)) {
    ++i;
  } else if (is_high_surrogate(v) && i + 1 < units && is_low_surrogate(src[i + 1])) {
    v = combine_surrogates(v, src[i + 1]);
    i += 2;
  } else {
    return KTR_WRONG_KIND;
  }
  value = v;
  length = utf8_form_length(v);
  return KTR_SUCCESS;
}

// Adds the bytes of the character at src[i] to bytes.
inline s32 count_ucs2_char(const u16* src, u32 units, u32& i, u32& bytes) {
  u32 value, length;
  if (s32 status = read_ucs2_char(src, units, i, value, length)) return status;
  bytes += length;
  return KTR_SUCCESS;
}

// Writes the character at src[i] at o (end is the first byte past the room)
// and moves o past it; 16 when it does not fit.
inline s32 write_ucs2_char(const u16* src, u32 units, u32& i, char*& o, char* end) {
  u32 value, length;
  if (s32 status = read_ucs2_char(src, units, i, value, length)) return status;
  if (static_cast<u32>(end - o) < length) return KTR_BUFFER_TOO_SMALL;
  utf8_encode(value, length, o);
  o += length;
  return KTR_SUCCESS;
}

}  // namespace ktr::utf

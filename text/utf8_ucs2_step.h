// One UTF-8 character to UCS-2, with the exact statuses of the character
// functions: the careful gear that every UTF-8 reader falls back to for the
// characters its bulk gear does not take, and for the last few.
#pragma once

#include <ktrbas/types.h>

#include "text/utf8_codec.h"

namespace ktr::utf {

// Takes the character at src[i] (i < bytes): moves i past it and adds its
// units to units. Status 0, or 257 for a sequence that is cut by the end or
// is not well formed (see decode_utf8_strict).
inline s32 count_utf8_char(const u8* src, u32 bytes, u32& i, u32& units) {
  u32 length = kSequenceLength[src[i]];
  u32 v = 0;
  if (length == 0 || bytes - i < length || !decode_utf8_strict(src + i, length, v)) return KTR_WRONG_KIND;
  units += utf16_form_length(v);
  i += length;
  return KTR_SUCCESS;
}

// The same, writing the units at o (end is the first unit past the room) and
// moving o past them; 16 when they do not fit.
inline s32 write_utf8_char(const u8* src, u32 bytes, u32& i, u16*& o, u16* end) {
  u32 length = kSequenceLength[src[i]];
  u32 v = 0;
  if (length == 0 || bytes - i < length || !decode_utf8_strict(src + i, length, v)) return KTR_WRONG_KIND;
  u32 need = utf16_form_length(v);
  if (static_cast<u32>(end - o) < need) return KTR_BUFFER_TOO_SMALL;
  if (need == 1) *o = static_cast<u16>(v);
  else utf16_encode_pair(v, o);
  o += need;
  i += length;
  return KTR_SUCCESS;
}

}  // namespace ktr::utf

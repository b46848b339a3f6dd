// Fast UCS-2 <-> UTF-8 range conversion. Both directions have the same shape: a
// word-at-a-time pass over ASCII runs, then one character at a time with the
// exact statuses of the character functions. Counting and writing are separate
// loops so that the writing loop can trust its bounds checks and nothing else.
#include "text/utf_transcode.h"

#include <cstring>

#include "text/utf8_codec.h"

using namespace ktr::utf;

namespace {

constexpr u32 kAsciiUnitsMask = 0xFF80FF80u;  // two UCS-2 units in one word
constexpr u32 kAsciiBytesMask = 0x80808080u;  // four UTF-8 bytes in one word

inline u32 load32(const void* p) {
  u32 w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Decodes the lead byte b and the length - 1 bytes after it at p + 1.
inline u32 decode_utf8(const u8* p, u32 length) {
  u32 v = p[0] & kLeadPayload[length];
  switch (length) {
    case 2:
      return (v << 6) | continuation_payload(p[1]);
    case 3:
      return (v << 12) | (continuation_payload(p[1]) << 6) | continuation_payload(p[2]);
    default:
      for (u32 k = 1; k < length; ++k) v = (v << 6) | continuation_payload(p[k]);
      return v;
  }
}

s32 count_ucs2_as_utf8(const u16* src, u32 units, u32* produced) {
  u32 bytes = 0;
  u32 i = 0;
  while (i < units) {
    while (i + 4 <= units && ((load32(src + i) | load32(src + i + 2)) & kAsciiUnitsMask) == 0) {
      i += 4;
      bytes += 4;
    }
    if (i == units) break;
    u32 u = src[i];
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (!is_surrogate(u)) {
      bytes += 3;
    } else if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(src[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      return KTR_WRONG_KIND;
    }
    ++i;
  }
  *produced = bytes;
  return KTR_SUCCESS;
}

s32 write_ucs2_as_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  char* o = out;
  char* const end = out + room;
  u32 i = 0;
  while (i < units) {
    while (i + 4 <= units && end - o >= 4) {
      u32 lo = load32(src + i), hi = load32(src + i + 2);
      if (((lo | hi) & kAsciiUnitsMask) != 0) break;
      u32 packed = (lo & 0x7F) | ((lo >> 8) & 0x7F00) | ((hi & 0x7F) << 16) | ((hi << 8) & 0x7F000000);
      std::memcpy(o, &packed, 4);
      o += 4;
      i += 4;
    }
    if (i == units) break;
    u32 v = src[i];
    u32 length;
    if (v < 0x80) {
      length = 1;
    } else if (v < 0x800) {
      length = 2;
    } else if (!is_surrogate(v)) {
      length = 3;
    } else if (is_high_surrogate(v) && i + 1 < units && is_low_surrogate(src[i + 1])) {
      v = combine_surrogates(v, src[++i]);
      length = 4;
    } else {
      return KTR_WRONG_KIND;
    }
    if (static_cast<u32>(end - o) < length) return KTR_BUFFER_TOO_SMALL;
    if (length == 1) *o = static_cast<char>(v);
    else utf8_encode(v, length, o);
    o += length;
    ++i;
  }
  *produced = static_cast<u32>(o - out);
  return KTR_SUCCESS;
}

s32 count_utf8_as_ucs2(const u8* src, u32 bytes, u32* produced) {
  u32 units = 0;
  u32 i = 0;
  while (i < bytes) {
    while (i + 8 <= bytes && ((load32(src + i) | load32(src + i + 4)) & kAsciiBytesMask) == 0) {
      i += 8;
      units += 8;
    }
    if (i == bytes) break;
    u32 length = kSequenceLength[src[i]];
    if (length == 0 || bytes - i < length) return KTR_WRONG_KIND;
    if (length <= 3) {
      units += 1;  // at most 0xFFFF
    } else {
      u32 need = utf16_form_length(decode_utf8(src + i, length));
      if (need == 0) return KTR_WRONG_KIND;
      units += need;
    }
    i += length;
  }
  *produced = units;
  return KTR_SUCCESS;
}

s32 write_utf8_as_ucs2(const u8* src, u32 bytes, u16* out, u32 room, u32* produced) {
  u16* o = out;
  u16* const end = out + room;
  u32 i = 0;
  while (i < bytes) {
    while (i + 4 <= bytes && end - o >= 4) {
      u32 w = load32(src + i);
      if ((w & kAsciiBytesMask) != 0) break;
      o[0] = static_cast<u16>(w & 0xFF);
      o[1] = static_cast<u16>((w >> 8) & 0xFF);
      o[2] = static_cast<u16>((w >> 16) & 0xFF);
      o[3] = static_cast<u16>(w >> 24);
      o += 4;
      i += 4;
    }
    if (i == bytes) break;
    u32 length = kSequenceLength[src[i]];
    if (length == 0 || bytes - i < length) return KTR_WRONG_KIND;
    u32 v = length == 1 ? src[i] : decode_utf8(src + i, length);
    u32 need = utf16_form_length(v);
    if (need == 0) return KTR_WRONG_KIND;
    if (static_cast<u32>(end - o) < need) return KTR_BUFFER_TOO_SMALL;
    if (need == 1) *o = static_cast<u16>(v);
    else utf16_encode_pair(v, o);
    o += need;
    i += length;
  }
  *produced = static_cast<u32>(o - out);
  return KTR_SUCCESS;
}

}  // namespace

namespace ktr {

s32 ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  return out ? write_ucs2_as_utf8(src, units, out, room, produced)
             : count_ucs2_as_utf8(src, units, produced);
}

s32 utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced) {
  const auto* s = reinterpret_cast<const u8*>(src);
  return out ? write_utf8_as_ucs2(s, bytes, out, room, produced) : count_utf8_as_ucs2(s, bytes, produced);
}

}  // namespace ktr

// UCS-2 <-> UTF-8 range conversion a word at a time, for any processor; the
// reference that the vector engines are held to.
//
// Every loop has two gears. The bulk gear runs while both the source and the
// destination have room for its largest step, so it checks no bounds: it moves
// ASCII runs a word or two at a time, runs of one script's two- or three-byte
// characters several at a time, other one- to three-byte characters without
// branching on their length, and surrogate pairs whole. Anything else (lone
// surrogates, five- and six-byte forms, invalid bytes) and the last few
// characters drop to the careful gear, which takes one character with the
// exact statuses of the character functions. The bulk gear takes only
// well-formed sequences (continuation bytes where they belong, shortest
// forms, no surrogates) and leaves everything else to the careful gear, which
// reports it. Counting and writing are separate loops; the tests hold both
// gears to the character functions.
#include <cstring>

#include "text/ucs2_utf8_step.h"
#include "text/utf8_codec.h"
#include "text/utf8_ucs2_step.h"
#include "text/utf_transcode_engines.h"

using namespace ktr::utf;

namespace {

constexpr u32 kAsciiUnitsMask = 0xFF80FF80u;  // two UCS-2 units in one word
constexpr u32 kAsciiBytesMask = 0x80808080u;  // four UTF-8 bytes in one word

inline u32 load32(const void* p) {
  u32 w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline u32 byte_of(u32 w, u32 k) { return (w >> (8 * k)) & 0xFF; }

// ---- Reading UTF-8 ----

// True for the first byte of a one- to three-byte sequence: ASCII, or 0xC0 to
// 0xEF. Everything else (continuation bytes, longer forms) takes the careful gear.
inline bool is_short_lead(u32 b) { return b < 0x80 || b - 0xC0 < 0x30; }

// Length of the sequence a short lead byte starts, computed rather than looked
// up: a table load here would sit on the loop's critical path.
inline u32 short_length(u32 b) { return 1 + (b >= 0xC0) + (b >= 0xE0); }

// The value of the one- to three-byte sequence whose first bytes are the
// little-endian word w, without branches on its length: the lead's payload
// moves up by six bits per following byte, and the two continuation payloads
// shift down out of sight when the form is shorter.
inline u32 decode_short_utf8(u32 w, u32 length) {
  u32 b0 = w & 0xFF, c1 = (w >> 8) & 0x3F, c2 = (w >> 16) & 0x3F;
  u32 leadMask = 0xFFu >> (length + (length > 1));
  return ((b0 & leadMask) << (6 * length - 6)) | (((c1 << 6) | c2) >> (18 - 6 * length));
}

// Whether the one- to three-byte sequence at the start of w, of the length
// its lead gives, is well formed; its value is decode_short_utf8(w, length).
inline bool is_short_form(u32 w, u32 length) {
  constexpr u32 kContinuationMask[4] = {0, 0, 0xC000u, 0xC0C000u};
  constexpr u32 kContinuationBits[4] = {0, 0, 0x8000u, 0x808000u};
  if ((w & kContinuationMask[length]) != kContinuationBits[length]) return false;
  u32 v = decode_short_utf8(w, length);
  return v >= kLeastValueOfLength[length] && (v & 0xF800u) != 0xD800u;
}

// Runs of one script: a word of two two-byte characters, and twelve bytes of
// four three-byte characters, each lead followed by its continuation bytes.
// A two-byte pair also has no overlong lead (C0, C1); the values of a quad
// are checked by three_byte_quad_values.
inline bool is_two_byte_pair(u32 w) { return (w & 0xC0E0C0E0u) == 0x80C080C0u && (w & 0x1Eu) && (w & 0x1E0000u); }
inline bool is_three_byte_quad(u32 w0, u32 w1, u32 w2) {
  return (w0 & 0xF0C0C0F0u) == 0xE08080E0u && (w1 & 0xC0F0C0C0u) == 0x80E08080u &&
         (w2 & 0xC0C0F0C0u) == 0x8080E080u;
}
inline u16 two_byte_value(u32 lead, u32 next) { return static_cast<u16>(((lead & 0x1F) << 6) | (next & 0x3F)); }
inline u16 three_byte_value(u32 lead, u32 next, u32 last) {
  return static_cast<u16>(((lead & 0x0F) << 12) | ((next & 0x3F) << 6) | (last & 0x3F));
}
// A three-byte value that is neither overlong nor a surrogate.
inline bool three_byte_ok(u32 v) { return v >= 0x800 && (v & 0xF800u) != 0xD800u; }

// The four values of a quad that is_three_byte_quad accepted; false when one
// of them is overlong or a surrogate.
inline bool three_byte_quad_values(u32 lo, u32 mid, u32 hi, u16 (&v)[4]) {
  v[0] = three_byte_value(byte_of(lo, 0), byte_of(lo, 1), byte_of(lo, 2));
  v[1] = three_byte_value(byte_of(lo, 3), byte_of(mid, 0), byte_of(mid, 1));
  v[2] = three_byte_value(byte_of(mid, 2), byte_of(mid, 3), byte_of(hi, 0));
  v[3] = three_byte_value(byte_of(hi, 1), byte_of(hi, 2), byte_of(hi, 3));
  return three_byte_ok(v[0]) && three_byte_ok(v[1]) && three_byte_ok(v[2]) && three_byte_ok(v[3]);
}

// The value of the four-byte form that the word w holds, and whether it is
// one a surrogate pair can carry (overlong forms of smaller values and values
// above 0x10FFFF take the careful gear).
inline u32 four_byte_value(u32 w) {
  return ((w & 0x07) << 18) | ((byte_of(w, 1) & 0x3F) << 12) | ((byte_of(w, 2) & 0x3F) << 6) | (byte_of(w, 3) & 0x3F);
}
inline bool is_supplementary_form(u32 w) {
  if ((w & 0xC0C0C000u) != 0x80808000u) return false;
  u32 v = four_byte_value(w);
  return v >= kFirstSupplementary && v <= kMaxUtf16Value;
}

// Four ASCII bytes widened to four units.
inline void widen_ascii_bytes(u32 w, u16* out) {
  u32 units[2] = {(w & 0xFF) | ((w & 0xFF00) << 8), ((w >> 16) & 0xFF) | ((w >> 8) & 0xFF0000)};
  std::memcpy(out, units, sizeof units);
}

// ---- Writing UTF-8 ----
// Forms are built as little-endian words and stored whole; the bytes past a
// form are overwritten by the next one or lie beyond the result.

// Bytes of the UTF-8 form of a unit that is not a surrogate.
inline u32 utf8_length_of_unit(u32 u) { return 1 + (u >= 0x80) + (u >= 0x800); }

inline u32 two_byte_form(u32 u) { return (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8); }
inline u32 three_byte_form(u32 u) {
  return (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | ((0x80 | (u & 0x3F)) << 16);
}
inline u32 four_byte_form(u32 v) {
  return (0xF0 | (v >> 18)) | ((0x80 | ((v >> 12) & 0x3F)) << 8) | ((0x80 | ((v >> 6) & 0x3F)) << 16) |
         ((0x80 | (v & 0x3F)) << 24);
}

// The form of any non-surrogate unit, the candidates merged by masks rather
// than branches.
inline u32 encode_short_utf8(u32 u) {
  u32 atLeastTwo = 0u - (u >= 0x80), atLeastThree = 0u - (u >= 0x800);
  return (u & ~atLeastTwo) | (two_byte_form(u) & atLeastTwo & ~atLeastThree) | (three_byte_form(u) & atLeastThree);
}

// Two units in a word that are both below 0x800: one or two UTF-8 bytes each.
inline bool is_short_unit_pair(u32 w) { return (w & 0xF800F800u) == 0; }
// A unit that takes three UTF-8 bytes: 0x800 and above, not a surrogate.
inline bool is_three_byte_unit(u32 u) {
  u32 top = u & 0xF800;
  return top != 0 && top != 0xD800;
}

// Writes the one- or two-byte form of a unit below 0x800 at o (storing a
// whole word: the room for it is checked by the caller) and moves o past it.
inline void put_short_unit(u32 u, char*& o) {
  u32 two = 0u - (u >= 0x80);
  u32 form = (u & ~two) | (two_byte_form(u) & two);
  std::memcpy(o, &form, 4);
  o += 1 + (u >= 0x80);
}

// Four ASCII units (two words) packed into four bytes.
inline u32 pack_ascii_units(u32 lo, u32 hi) {
  return (lo & 0x7F) | ((lo >> 8) & 0x7F00) | ((hi & 0x7F) << 16) | ((hi << 8) & 0x7F000000);
}

s32 count_ucs2_as_utf8(const u16* src, u32 units, u32* produced) {
  u32 bytes = 0;
  u32 i = 0;
  while (i < units) {
    while (units - i >= 4) {
      if (((load32(src + i) | load32(src + i + 2)) & kAsciiUnitsMask) == 0) {
        bytes += 4;
        i += 4;
        continue;
      }
      u32 u0 = src[i], u1 = src[i + 1], u2 = src[i + 2], u3 = src[i + 3];
      if (is_surrogate(u0) | is_surrogate(u1) | is_surrogate(u2) | is_surrogate(u3)) break;
      bytes += utf8_length_of_unit(u0) + utf8_length_of_unit(u1) + utf8_length_of_unit(u2) + utf8_length_of_unit(u3);
      i += 4;
    }
    if (i == units) break;
    if (s32 status = count_ucs2_char(src, units, i, bytes)) return status;
  }
  *produced = bytes;
  return KTR_SUCCESS;
}

s32 write_ucs2_as_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  char* o = out;
  char* const end = out + room;
  u32 i = 0;
  while (i < units) {
    // Four units make at most twelve bytes, and each is stored as a word.
    while (units - i >= 4 && static_cast<u32>(end - o) >= 16) {
      u32 lo = load32(src + i), hi = load32(src + i + 2);
      if (((lo | hi) & kAsciiUnitsMask) == 0) {
        u32 packed = pack_ascii_units(lo, hi);
        std::memcpy(o, &packed, 4);
        o += 4;
        i += 4;
        // Stay in an ASCII run eight units at a time.
        while (units - i >= 8 && static_cast<u32>(end - o) >= 8) {
          u32 w[4];
          std::memcpy(w, src + i, sizeof w);
          if (((w[0] | w[1] | w[2] | w[3]) & kAsciiUnitsMask) != 0) break;
          u32 bytes8[2] = {pack_ascii_units(w[0], w[1]), pack_ascii_units(w[2], w[3])};
          std::memcpy(o, bytes8, 8);
          o += 8;
          i += 8;
        }
        continue;
      }
      u32 u0 = lo & 0xFFFF, u1 = lo >> 16;
      // Alphabetic scripts below 0x800 mixed with ASCII, two units at a time.
      if (is_short_unit_pair(lo)) {
        put_short_unit(u0, o);
        put_short_unit(u1, o);
        i += 2;
        if (is_short_unit_pair(hi)) {
          put_short_unit(hi & 0xFFFF, o);
          put_short_unit(hi >> 16, o);
          i += 2;
        }
        continue;
      }
      u32 u2 = hi & 0xFFFF, u3 = hi >> 16;
      if (is_three_byte_unit(u0) && is_three_byte_unit(u1) && is_three_byte_unit(u2) && is_three_byte_unit(u3)) {
        u32 f0 = three_byte_form(u0), f1 = three_byte_form(u1), f2 = three_byte_form(u2), f3 = three_byte_form(u3);
        u32 words[3] = {f0 | (f1 << 24), (f1 >> 8) | (f2 << 16), (f2 >> 16) | (f3 << 8)};
        std::memcpy(o, words, 12);
        o += 12;
        i += 4;
        continue;
      }
      // Otherwise the first two units, by what they are.
      if (is_three_byte_unit(u0) && is_three_byte_unit(u1)) {
        u32 f0 = three_byte_form(u0), f1 = three_byte_form(u1);
        u32 words[2] = {f0 | (f1 << 24), f1 >> 8};
        std::memcpy(o, words, 8);
        o += 6;
      } else if (!is_surrogate(u0) && !is_surrogate(u1)) {
        u32 f0 = encode_short_utf8(u0), f1 = encode_short_utf8(u1);
        std::memcpy(o, &f0, 4);
        o += utf8_length_of_unit(u0);
        std::memcpy(o, &f1, 4);
        o += utf8_length_of_unit(u1);
      } else if (is_high_surrogate(u0) && is_low_surrogate(u1)) {
        u32 form = four_byte_form(combine_surrogates(u0, u1));
        std::memcpy(o, &form, 4);
        o += 4;
      } else {
        break;  // a lone surrogate, or a pair across the window: the careful gear
      }
      i += 2;
    }
    if (i == units) break;
    if (s32 status = write_ucs2_char(src, units, i, o, end)) return status;
  }
  *produced = static_cast<u32>(o - out);
  return KTR_SUCCESS;
}

s32 count_utf8_as_ucs2(const u8* src, u32 bytes, u32* produced) {
  u32 units = 0;
  u32 i = 0;
  while (i < bytes) {
    // Two characters a step: the second lead byte lies within the first word.
    while (bytes - i >= 12) {
      u32 w = load32(src + i);
      if ((w & kAsciiBytesMask) == 0) {
        i += 4;
        units += 4;
        continue;
      }
      if (is_two_byte_pair(w)) {
        i += 4;
        units += 2;
        continue;
      }
      u32 mid = load32(src + i + 4), hi = load32(src + i + 8);
      u16 quad[4];
      if (is_three_byte_quad(w, mid, hi) && three_byte_quad_values(w, mid, hi, quad)) {
        i += 12;
        units += 4;
        continue;
      }
      u32 b0 = w & 0xFF;
      if (!is_short_lead(b0)) {
        if ((b0 & 0xF8) != 0xF0 || !is_supplementary_form(w)) break;
        i += 4;
        units += 2;
        continue;
      }
      u32 first = short_length(b0);
      if (!is_short_form(w, first)) break;
      u32 shift = 8 * first;  // 8 to 24
      u32 next = (w >> shift) | (mid << (32 - shift));
      u32 b1 = next & 0xFF;
      if (!is_short_lead(b1) || !is_short_form(next, short_length(b1))) {
        i += first;
        units += 1;
        break;
      }
      i += first + short_length(b1);
      units += 2;
    }
    if (i == bytes) break;
    if (s32 status = count_utf8_char(src, bytes, i, units)) return status;
  }
  *produced = units;
  return KTR_SUCCESS;
}

s32 write_utf8_as_ucs2(const u8* src, u32 bytes, u16* out, u32 room, u32* produced) {
  u16* o = out;
  u16* const end = out + room;
  u32 i = 0;
  while (i < bytes) {
    // Up to four characters a step from a twelve-byte window.
    while (bytes - i >= 12 && static_cast<u32>(end - o) >= 4) {
      u32 lo = load32(src + i);
      if ((lo & kAsciiBytesMask) == 0) {
        widen_ascii_bytes(lo, o);
        o += 4;
        i += 4;
        // Stay in an ASCII run eight bytes at a time.
        while (bytes - i >= 8 && static_cast<u32>(end - o) >= 8) {
          u32 a = load32(src + i), b = load32(src + i + 4);
          if (((a | b) & kAsciiBytesMask) != 0) break;
          widen_ascii_bytes(a, o);
          widen_ascii_bytes(b, o + 4);
          o += 8;
          i += 8;
        }
        continue;
      }
      if (is_two_byte_pair(lo)) {
        o[0] = two_byte_value(byte_of(lo, 0), byte_of(lo, 1));
        o[1] = two_byte_value(byte_of(lo, 2), byte_of(lo, 3));
        o += 2;
        i += 4;
        continue;
      }
      u32 mid = load32(src + i + 4), hi = load32(src + i + 8);
      u16 quad[4];
      if (is_three_byte_quad(lo, mid, hi) && three_byte_quad_values(lo, mid, hi, quad)) {
        std::memcpy(o, quad, sizeof quad);
        o += 4;
        i += 12;
        continue;
      }
      u32 b0 = lo & 0xFF;
      if (!is_short_lead(b0)) {
        // Four-byte forms of supplementary characters become a surrogate
        // pair here; other long forms and invalid bytes take the careful gear.
        if ((b0 & 0xF8) != 0xF0 || !is_supplementary_form(lo)) break;
        utf16_encode_pair(four_byte_value(lo), o);
        o += 2;
        i += 4;
        continue;
      }
      u32 first = short_length(b0);
      if (!is_short_form(lo, first)) break;
      *o++ = static_cast<u16>(decode_short_utf8(lo, first));
      u32 shift = 8 * first;  // 8 to 24
      u32 next = (lo >> shift) | (mid << (32 - shift));
      u32 b1 = next & 0xFF;
      if (!is_short_lead(b1) || !is_short_form(next, short_length(b1))) {
        i += first;
        break;
      }
      u32 second = short_length(b1);
      *o++ = static_cast<u16>(decode_short_utf8(next, second));
      i += first + second;
    }
    if (i == bytes) break;
    if (s32 status = write_utf8_char(src, bytes, i, o, end)) return status;
  }
  *produced = static_cast<u32>(o - out);
  return KTR_SUCCESS;
}

}  // namespace

namespace ktr::transcode {

s32 scalar_ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced) {
  return out ? write_ucs2_as_utf8(src, units, out, room, produced)
             : count_ucs2_as_utf8(src, units, produced);
}

s32 scalar_utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced) {
  const auto* s = reinterpret_cast<const u8*>(src);
  return out ? write_utf8_as_ucs2(s, bytes, out, room, produced) : count_utf8_as_ucs2(s, bytes, produced);
}

}  // namespace ktr::transcode

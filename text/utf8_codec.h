// The UTF-8 and UTF-16 character forms the text functions read and write.
// Writing, UTF-8 is the original six-byte form: values up to 0x7FFFFFFF,
// surrogate values encoded like any other value. Reading is strict: only the
// shortest form of a value up to 0x10FFFF that is not a surrogate is taken, so
// text checked before a conversion is the text after it (no "C0 AF" slash, no
// "C0 80" zero, no lead that swallows the ASCII bytes after it).
#pragma once

#include <array>

#include <ktrbas/types.h>

namespace ktr::utf {

constexpr u32 kMaxUtf8Value = 0x7FFFFFFF;
constexpr u32 kMaxUtf16Value = 0x10FFFF;
constexpr u32 kFirstSupplementary = 0x10000;
constexpr u32 kHighSurrogateFirst = 0xD800;
constexpr u32 kLowSurrogateFirst = 0xDC00;
constexpr u32 kSurrogateLast = 0xDFFF;
constexpr u32 kMaxUtf8Length = 6;

constexpr bool is_surrogate(u32 unit) { return (unit & 0xF800) == 0xD800; }
constexpr bool is_high_surrogate(u32 unit) { return (unit & 0xFC00) == kHighSurrogateFirst; }
constexpr bool is_low_surrogate(u32 unit) { return (unit & 0xFC00) == kLowSurrogateFirst; }

constexpr u32 combine_surrogates(u32 high, u32 low) {
  return (((high & 0x3FF) << 10) | (low & 0x3FF)) + kFirstSupplementary;
}

// Sequence length by first byte: 1 for ASCII, 2 to 6 for lead bytes, 0 for
// bytes that cannot start a character (0x80 to 0xBF, 0xFE, 0xFF).
constexpr std::array<u8, 256> kSequenceLength = [] {
  std::array<u8, 256> t{};
  for (u32 b = 0; b < 256; ++b) {
    if (b < 0x80) t[b] = 1;
    else if ((b & 0xE0) == 0xC0) t[b] = 2;
    else if ((b & 0xF0) == 0xE0) t[b] = 3;
    else if ((b & 0xF8) == 0xF0) t[b] = 4;
    else if ((b & 0xFC) == 0xF8) t[b] = 5;
    else if ((b & 0xFE) == 0xFC) t[b] = 6;
  }
  return t;
}();

// Payload bits of the first byte, by sequence length.
constexpr std::array<u8, 7> kLeadPayload = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
// Marker bits of the first byte, by sequence length.
constexpr std::array<u8, 7> kLeadMarker = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

constexpr u32 continuation_payload(u8 byte) { return byte & 0x3Fu; }
constexpr bool is_continuation(u32 byte) { return (byte & 0xC0u) == 0x80u; }

// The smallest value of each sequence length; a smaller one is overlong.
constexpr std::array<u32, 5> kLeastValueOfLength = {0, 0, 0x80, 0x800, 0x10000};

// True for a value a well-formed sequence may carry: up to 0x10FFFF and not a
// surrogate.
constexpr bool is_scalar_value(u32 value) { return value <= kMaxUtf16Value && (value & 0xFFFFF800u) != 0xD800u; }

// Decodes the length-byte sequence at p (length as kSequenceLength gives it)
// into value; false for a five- or six-byte form, a following byte that is not
// a continuation byte, an overlong form, a surrogate or a value above
// 0x10FFFF. The bytes are read in order and the first that is not a
// continuation byte ends the read, so a terminator inside the sequence stops
// it there.
inline bool decode_utf8_strict(const u8* p, u32 length, u32& value) {
  if (length == 0 || length > 4) return false;
  u32 v = p[0] & kLeadPayload[length];
  for (u32 k = 1; k < length; ++k) {
    if (!is_continuation(p[k])) return false;
    v = (v << 6) | continuation_payload(p[k]);
  }
  if (v < kLeastValueOfLength[length] || !is_scalar_value(v)) return false;
  value = v;
  return true;
}

// Bytes of the UTF-8 form of value, 0 when it has none.
constexpr u32 utf8_form_length(u32 value) {
  if (value < 0x80) return 1;
  if (value < 0x800) return 2;
  if (value < 0x10000) return 3;
  if (value < 0x200000) return 4;
  if (value < 0x4000000) return 5;
  if (value <= kMaxUtf8Value) return 6;
  return 0;
}

// Writes the length-byte form of value at out.
inline void utf8_encode(u32 value, u32 length, char* out) {
  for (u32 k = length - 1; k > 0; --k) {
    out[k] = static_cast<char>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  out[0] = static_cast<char>(kLeadMarker[length] | value);
}

// Code units of the UTF-16 form of value, 0 when it has none.
constexpr u32 utf16_form_length(u32 value) {
  if (value < kFirstSupplementary) return 1;
  if (value <= kMaxUtf16Value) return 2;
  return 0;
}

inline void utf16_encode_pair(u32 value, u16* out) {
  u32 v = value - kFirstSupplementary;
  out[0] = static_cast<u16>(kHighSurrogateFirst | (v >> 10));
  out[1] = static_cast<u16>(kLowSurrogateFirst | (v & 0x3FF));
}

}  // namespace ktr::utf

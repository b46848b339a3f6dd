// One conversion's field: the parsed specification and the padded emission
// shared by every conversion (sign or prefix, leading zeros, body, trailing
// zeros, suffix, padding to the width).
#pragma once

#include <ktrbas/types.h>

#include "text/format_sink.h"

#include <cstring>

namespace ktr::fmt {

// The flags, width and precision of one conversion specification.
struct Spec {
  bool left = false;       // "-"
  bool plus = false;       // "+"
  bool space = false;      // " "
  bool alternate = false;  // "#"
  bool zero = false;       // "0"
  u32 width = 0;
  s32 precision = -1;  // -1: none given
  char conversion = 0;
};

// The sign a signed conversion prints, or 0 for none.
inline char sign_char(const Spec& spec, bool negative) {
  if (negative) return '-';
  if (spec.plus) return '+';
  if (spec.space) return ' ';
  return 0;
}

// The pieces of a field in the order they are printed. zeroPadding allows
// padding with zeros between the prefix and the rest.
struct Field {
  const char* prefix = nullptr;
  u32 prefixLength = 0;
  u64 leadingZeros = 0;
  const char* body = nullptr;
  u32 bodyLength = 0;
  u64 trailingZeros = 0;
  const char* suffix = nullptr;
  u32 suffixLength = 0;
  bool zeroPadding = false;
};

inline void emit_field(Sink& out, const Spec& spec, const Field& field) {
  u64 length = u64{field.prefixLength} + field.leadingZeros + field.bodyLength +
               field.trailingZeros + field.suffixLength;
  u64 padding = spec.width > length ? spec.width - length : 0;
  bool zeroFill = field.zeroPadding && spec.zero && !spec.left;
  if (padding && !spec.left && !zeroFill) out.fill(' ', padding);
  if (field.prefixLength) out.put(field.prefix, field.prefixLength);
  u64 zeros = field.leadingZeros + (zeroFill ? padding : 0);
  if (zeros) out.fill('0', zeros);
  if (field.bodyLength) out.put(field.body, field.bodyLength);
  if (field.trailingZeros) out.fill('0', field.trailingZeros);
  if (field.suffixLength) out.put(field.suffix, field.suffixLength);
  if (padding && spec.left) out.fill(' ', padding);
}

// A field that is only text: strings, characters, unknown conversions.
inline void emit_text(Sink& out, const Spec& spec, const char* text, u32 length) {
  Field field;
  field.body = text;
  field.bodyLength = length;
  emit_field(out, spec, field);
}

// A string field: NULL prints "(null)"; a precision takes at most that many
// bytes, stopping early at a NUL.
inline void emit_string(Sink& out, const Spec& spec, const char* text) {
  if (!text) text = "(null)";
  size_t length = spec.precision < 0 ? std::strlen(text)
                                     : strnlen(text, static_cast<u32>(spec.precision));
  emit_text(out, spec, text, static_cast<u32>(length));
}

}  // namespace ktr::fmt

// Type codes and format flags shared by both directions of the type-value
// translation and by the XML buffer, and the rooms their texts need.
#pragma once

#include <ktrbas/text/typevalue.h>

#include <cstring>

namespace ktr::xlt {

constexpr u32 kLastCode = XLT_TYPE_HEXBYTES;

constexpr u32 code_of(u32 type) { return type & 0xFFu; }
// A flag is the whole second byte; combinations are not flags.
constexpr u32 flags_of(u32 type) { return type & 0xFF00u; }

// Bytes of the value of a fixed-size code (0 to 11 and 15); 0 for the others.
constexpr u32 fixed_value_size(u32 code) {
  switch (code) {
    case XLT_TYPE_S8:
    case XLT_TYPE_U8:
      return 1;
    case XLT_TYPE_BOOLN:
    case XLT_TYPE_S16:
    case XLT_TYPE_U16:
      return 2;
    case XLT_TYPE_S32:
    case XLT_TYPE_U32:
    case XLT_TYPE_LANGID:
    case XLT_TYPE_TIME:
    case XLT_TYPE_IPV4:
      return 4;
    case XLT_TYPE_S64:
    case XLT_TYPE_U64:
    case XLT_TYPE_D64:
      return 8;
    default:
      return 0;
  }
}

constexpr bool is_small_integer(u32 code) {
  return (code >= XLT_TYPE_S8 && code <= XLT_TYPE_S32) || (code >= XLT_TYPE_U8 && code <= XLT_TYPE_U32);
}

// The value at an address of any alignment.
template <typename T>
T load(const void* value) {
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

template <typename T>
void store(void* value, T v) {
  std::memcpy(value, &v, sizeof v);
}

// The room that the text of a code from 0 to 11 needs, terminator included,
// known before anything is formatted.
u32 text_room(u32 code, u32 flags, const void* value);

}  // namespace ktr::xlt

// Typed binary values to UTF-8 text.
#include <ktrbas/support/network.h>
#include <ktrbas/text/locale.h>
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/wide_string.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include "support/heap_block.h"
#include "text/type_value_codes.h"

namespace ktr::xlt {

namespace {

constexpr u32 kDoubleRoom = 32;
constexpr u32 kHexBytesMax = 63;

// A double's text can be far longer than the usual room (1e300 has 301
// digits); its real length, counted without a buffer, counts so that no digit
// is cut off.
u32 double_text_room(d64 value) {
  s32 length = DoubleToASCII(nullptr, 0x7FFFFFFF, value);
  return std::max<u32>(kDoubleRoom, static_cast<u32>(std::max<s32>(length, 0)) + 1);
}

}  // namespace

u32 text_room(u32 code, u32 flags, const void* value) {
  const bool binaryDigits = (flags == XLT_FORMAT_BINARY);
  switch (code) {
    case XLT_TYPE_BOOLN:
      return load<booln>(value) == TRUE ? 5 : 6;
    case XLT_TYPE_S8:
    case XLT_TYPE_S16:
    case XLT_TYPE_S32:
      return binaryDigits ? 33 : 17;
    case XLT_TYPE_S64:
      return 33;
    case XLT_TYPE_U8:
    case XLT_TYPE_U16:
    case XLT_TYPE_U32:
      return binaryDigits ? 33 : 16;
    case XLT_TYPE_U64:
      return 32;
    case XLT_TYPE_D64:
      return double_text_room(load<d64>(value));
    case XLT_TYPE_LANGID:
      return 16;
    case XLT_TYPE_TIME:
      return 64;
    default:
      return 0;
  }
}

}  // namespace ktr::xlt

namespace {

using namespace ktr::xlt;

// The value of a small integer code widened to 32 bits: signed codes are
// sign-extended, so their octal and hexadecimal texts are the 32-bit two's
// complement, which the reading side turns back into the negative value.
u32 small_integer_bits(u32 code, const void* value) {
  switch (code) {
    case XLT_TYPE_S8:
      return static_cast<u32>(static_cast<s32>(load<s8>(value)));
    case XLT_TYPE_S16:
      return static_cast<u32>(static_cast<s32>(load<s16>(value)));
    case XLT_TYPE_S32:
      return static_cast<u32>(load<s32>(value));
    case XLT_TYPE_U8:
      return load<u8>(value);
    case XLT_TYPE_U16:
      return load<u16>(value);
    default:
      return load<u32>(value);
  }
}

void copy_text(astring* text, const char* source) {
  std::memcpy(text, source, std::strlen(source) + 1);
}

// The text of codes 1 to 3 and 5 to 7 into a buffer of at least the room
// that text_room named.
s32 format_small_integer(u32 code, u32 flags, const void* value, astring* text, u32 size) {
  const u32 bits = small_integer_bits(code, value);
  const bool isSigned = code <= XLT_TYPE_S32;
  if (flags == XLT_FORMAT_BINARY) {
    if (_ltoa_s(static_cast<s32>(bits), text, size, 2) != 0) return KTR_FAILED;
    // The binary digits of 0 would be empty; a number always has a digit.
    if (text[0] == '\0') copy_text(text, "0");
    return KTR_SUCCESS;
  }
  char* first = text;
  char* last = text + size - 1;
  std::to_chars_result written{};
  if (flags == XLT_FORMAT_OCTAL) {
    written = std::to_chars(first, last, bits, 8);
  } else if (flags == XLT_FORMAT_HEX) {
    if (bits != 0) {
      *first++ = '0';
      *first++ = 'x';
    }
    written = std::to_chars(first, last, bits, 16);
  } else if (isSigned) {
    written = std::to_chars(first, last, static_cast<s32>(bits));
  } else {
    written = std::to_chars(first, last, bits);
  }
  if (written.ec != std::errc()) return KTR_FAILED;
  *written.ptr = '\0';
  return KTR_SUCCESS;
}

s32 format_fixed(u32 code, u32 flags, const void* value, astring* text, u32 size) {
  switch (code) {
    case XLT_TYPE_BOOLN:
      copy_text(text, load<booln>(value) == TRUE ? "true" : "false");
      return KTR_SUCCESS;
    case XLT_TYPE_S64:
      Signed64ToASCII(text, load<s64>(value));
      return KTR_SUCCESS;
    case XLT_TYPE_U64:
      UnSigned64ToASCII(text, load<u64>(value));
      return KTR_SUCCESS;
    case XLT_TYPE_D64:
      DoubleToASCII(text, size, load<d64>(value));
      return KTR_SUCCESS;
    case XLT_TYPE_LANGID:
      copy_text(text, GetLocaleNameFromLangID(load<u32>(value)));
      return KTR_SUCCESS;
    case XLT_TYPE_TIME: {
      time_t when = static_cast<time_t>(load<s32>(value));
      text[0] = '\0';
      return TimeToUTF8Str(&when, text, size);
    }
    default:
      return format_small_integer(code, flags, value, text, size);
  }
}

// The text of a byte array made on the heap, or NULL.
astring* make_binary_text(const void* value, u32 valueSize, u32 flags) {
  u32 size = valueSize;
  const auto* bytes = static_cast<const u8*>(value);
  if (flags == XLT_FORMAT_HEX) return BinaryToUTF8HexList(bytes, &size);
  if (flags == XLT_FORMAT_BINARY) return BinaryToUTF8HexDump(bytes, &size, 0);
  return BinaryToUTF8Hex(bytes, &size);
}

// Hands a made text to the caller under the size protocol.
s32 deliver(const char* made, u32 length, astring* text, u32* textSize) {
  const u32 needed = length + 1;
  if (text == nullptr || *textSize < needed) {
    *textSize = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  std::memcpy(text, made, length);
  text[length] = '\0';
  *textSize = needed;
  return KTR_SUCCESS;
}

s32 binary_to_text(const void* value, u32 valueSize, astring* text, u32* textSize, u32 flags) {
  ktr::HeapBlock<astring> made(make_binary_text(value, valueSize, flags));
  if (!made) return KTR_FAILED;
  return deliver(made.get(), static_cast<u32>(std::strlen(made.get())), text, textSize);
}

s32 hex_bytes_to_text(const void* value, u32 valueSize, astring* text, u32* textSize) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const u8*>(value);
  const u32 count = std::min(valueSize, kHexBytesMax);
  char made[2 * kHexBytesMax];
  for (u32 i = 0; i < count; ++i) {
    made[2 * i] = kDigits[bytes[i] >> 4];
    made[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return deliver(made, 2 * count, text, textSize);
}

// An astring value: its bytes up to the NUL within valueSize. The room asked
// is the size given, and at least enough for a terminator, so a value without
// one still becomes a terminated text.
s32 astring_to_text(const void* value, u32 valueSize, astring* text, u32* textSize) {
  const auto* source = static_cast<const char*>(value);
  const u32 length = static_cast<u32>(strnlen(source, valueSize));
  const u32 room = std::max(valueSize, length + 1);
  if (text == nullptr || *textSize < room) {
    *textSize = room;
    return KTR_BUFFER_TOO_SMALL;
  }
  return deliver(source, length, text, textSize);
}

s32 ustring_to_text(const void* value, astring* text, u32* textSize) {
  const auto* source = static_cast<const ustring*>(value);
  u32 needed = 0;
  s32 status = UCS2StrToUTF8Str(nullptr, &needed, source);
  if (status != KTR_SUCCESS) return status;
  if (text == nullptr || *textSize < needed) {
    *textSize = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  return UCS2StrToUTF8Str(text, textSize, source);
}

}  // namespace

extern "C" {

s32 XLTTypeValueToUTF8(const void* value, u32 valueSize, astring* text, u32* textSize, u32 type) {
  if (value == nullptr || textSize == nullptr) return KTR_BAD_ARGUMENT;
  const u32 code = code_of(type);
  const u32 flags = flags_of(type);
  if (code > kLastCode) return KTR_INVALID_PARAMETER;
  // Fixed-size values need no size, but one that is given and too short for
  // the type is refused rather than read past.
  const u32 fixedSize = fixed_value_size(code);
  if (fixedSize != 0 && valueSize != 0 && valueSize < fixedSize) return KTR_INVALID_PARAMETER;

  if (code <= XLT_TYPE_TIME) {
    const u32 room = text_room(code, flags, value);
    if (text == nullptr || *textSize < room) {
      *textSize = room;
      return KTR_BUFFER_TOO_SMALL;
    }
    s32 status = format_fixed(code, flags, value, text, *textSize);
    if (status != KTR_SUCCESS) return status;
    *textSize = static_cast<u32>(std::strlen(text)) + 1;
    return KTR_SUCCESS;
  }

  switch (code) {
    case XLT_TYPE_BINARY:
      return binary_to_text(value, valueSize, text, textSize, flags);
    case XLT_TYPE_ASTRING:
      return astring_to_text(value, valueSize, text, textSize);
    case XLT_TYPE_USTRING:
      return ustring_to_text(value, text, textSize);
    case XLT_TYPE_IPV4:
      return IPAddrNetworkToASCII(load<u32>(value), text, textSize);
    default:  // XLT_TYPE_HEXBYTES
      return hex_bytes_to_text(value, valueSize, text, textSize);
  }
}

}  // extern "C"

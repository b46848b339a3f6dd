// UTF-8 text to typed binary values.
#include <ktrbas/support/network.h>
#include <ktrbas/text/locale.h>
#include <ktrbas/text/numbers.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/unicode.h>

#include <cstring>
#include <limits>

#include "support/heap_block.h"
#include "text/integer_text.h"
#include "text/type_value_codes.h"

namespace {

using namespace ktr::xlt;

// Turns UTF-8 text into the binary value named by the low byte of type, with the second byte
// choosing the format. XLTUTF8ToTypeValue checks the room for fixed-size codes before parsing, so
// their parsers store without knowing a size; the text and byte parsers measure their result and
// check the room themselves. Integers pass a form check, an exact read and a range check before
// anything is stored. A buffer that is too small leaves the needed size in valueSize.
struct IntegerBounds {
  s64 min;
  u64 max;
  bool isSigned;
};

IntegerBounds bounds_of(u32 code) {
  switch (code) {
    case XLT_TYPE_S8:
      return {-128, 127, true};
    case XLT_TYPE_S16:
      return {-32768, 32767, true};
    case XLT_TYPE_S32:
      return {std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max(), true};
    case XLT_TYPE_S64:
      return {std::numeric_limits<s64>::min(), std::numeric_limits<s64>::max(), true};
    case XLT_TYPE_U8:
      return {0, 255, false};
    case XLT_TYPE_U16:
      return {0, 65535, false};
    case XLT_TYPE_U32:
      return {0, std::numeric_limits<u32>::max(), false};
    default:
      // Only XLT_TYPE_U64 gets here: parse_fixed takes the other fixed-size codes, and the entry
      // point refuses XLT_TYPE_TIME.
      return {0, std::numeric_limits<u64>::max(), false};
  }
}

unsigned base_of(u32 flags) {
  if (flags == XLT_FORMAT_OCTAL) return 8;
  if (flags == XLT_FORMAT_HEX) return 16;
  return 10;
}

// The form check and the status come from the library's validating parser;
// the value is then read exactly, so that a number outside the type gives
// 290 or 291 rather than the C library's clamped or wrapped value.
u32 validate_integer(u32 code, u32 flags, const astring* text) {
  // The parsed values are dropped and only the status counts. The 8- and 16-bit codes share the
  // 32-bit parsers, so their narrower ranges are left to parse_integer.
  u32 status = 0;
  switch (code) {
    case XLT_TYPE_S8:
    case XLT_TYPE_S16:
    case XLT_TYPE_S32:
      ASCIIToSigned32VT(text, flags, &status);
      break;
    case XLT_TYPE_U8:
    case XLT_TYPE_U16:
    case XLT_TYPE_U32:
      ASCIIToUnSigned32VT(text, flags, &status);
      break;
    case XLT_TYPE_S64:
      ASCIIToSigned64VT(text, flags, &status);
      break;
    default:
      ASCIIToUnSigned64VT(text, flags, &status);
      break;
  }
  return status;
}

// Keeps the low bytes of bits, which is enough for negative values too: -2 arrives as
// 0xFFFFFFFFFFFFFFFE and is stored as 0xFFFE for a 16-bit code.
void store_integer(u32 code, void* value, u64 bits) {
  switch (fixed_value_size(code)) {
    case 1:
      store(value, static_cast<u8>(bits));
      break;
    case 2:
      store(value, static_cast<u16>(bits));
      break;
    case 4:
      store(value, static_cast<u32>(bits));
      break;
    default:
      store(value, bits);
      break;
  }
}

s32 parse_integer(u32 code, u32 flags, const astring* text, void* value) {
  const u32 validation = validate_integer(code, flags, text);
  if (validation != 0) return static_cast<s32>(validation);

  const IntegerBounds bounds = bounds_of(code);
  const unsigned base = base_of(flags);
  const ktr::IntegerText number = ktr::read_integer_text(text, base);
  // A negative zero skips this branch, since zero lies within the unsigned types as well.
  if (number.negative && number.magnitude != 0) {
    // The magnitude of the most negative value is max + 1.
    if (!bounds.isSigned || number.overflow || number.magnitude > bounds.max + 1) return KTR_BELOW_RANGE;
    // For -128 as S8 the magnitude 128 equals max + 1 and passes; 0 - 128 ends in the byte 0x80,
    // which is -128.
    store_integer(code, value, 0 - number.magnitude);
    return KTR_SUCCESS;
  }
  if (number.overflow) return KTR_ABOVE_RANGE;
  if (bounds.isSigned && base != 10 && code != XLT_TYPE_S64) {
    // Octal and hexadecimal texts of the signed codes are 32-bit patterns,
    // as they are written: 0xffffffff is -1.
    if (number.magnitude > std::numeric_limits<u32>::max()) return KTR_ABOVE_RANGE;
    // The pattern becomes a signed 32-bit number before the narrower range is checked. As S8,
    // 0xffffff80 gives -128 and fits, while 0xff gives 255 and is above the range.
    const s64 v = static_cast<s32>(static_cast<u32>(number.magnitude));
    if (v > static_cast<s64>(bounds.max)) return KTR_ABOVE_RANGE;
    if (v < bounds.min) return KTR_BELOW_RANGE;
    store_integer(code, value, static_cast<u64>(v));
    return KTR_SUCCESS;
  }
  // S64 patterns are not reinterpreted: a hexadecimal text above 0x7fffffffffffffff is too large
  // here.
  if (number.magnitude > bounds.max) return KTR_ABOVE_RANGE;
  store_integer(code, value, number.magnitude);
  return KTR_SUCCESS;
}

s32 parse_fixed(u32 code, u32 flags, const astring* text, void* value) {
  switch (code) {
    case XLT_TYPE_BOOLN: {
      u32 status = 0;
      booln b = ASCIIToBoolnV(text, &status);
      // store writes as many bytes as its argument has, so the type of the local must agree with
      // fixed_value_size, the room the caller was checked for.
      if (status == 0) store(value, b);
      return static_cast<s32>(status);
    }
    case XLT_TYPE_D64: {
      u32 status = 0;
      d64 d = ASCIIToDoubleVT(text, flags, &status);
      if (status == 0) store(value, d);
      return static_cast<s32>(status);
    }
    case XLT_TYPE_LANGID: {
      s32 status = 0;
      u32 id = GetLangIDFromLocaleName(text, &status);
      if (status == 0) store(value, id);
      return status;
    }
    case XLT_TYPE_IPV4: {
      u32 address = 0;
      s32 status = IPAddrASCIIToNetwork(text, &address);
      if (status == 0) store(value, address);
      return status;
    }
    default:
      return parse_integer(code, flags, text, value);
  }
}

// Codes 12 and 16: the bytes a hexadecimal text stands for.
s32 parse_bytes(u32 code, u32 flags, const astring* text, void* value, u32* valueSize) {
  // The hexadecimal flag selects the list form for XLT_TYPE_BINARY; without a flag the text is
  // plain hexadecimal. XLT_TYPE_HEXBYTES ignores the flags.
  const bool asList = (code == XLT_TYPE_BINARY && flags == XLT_FORMAT_HEX);
  if (code == XLT_TYPE_BINARY && flags != 0 && !asList) {
    *valueSize = 0;
    return KTR_INVALID_PARAMETER;
  }
  // count goes in as the text's size with its NUL and comes back as the number of bytes produced.
  u32 count = static_cast<u32>(std::strlen(text)) + 1;
  ktr::HeapBlock<u8> bytes(asList ? UTF8HexListToBinary(text, &count) : UTF8HexToBinary(text, &count));
  if (!bytes) return KTR_FAILED;
  s32 status = KTR_SUCCESS;
  if (*valueSize < count) {
    status = KTR_BUFFER_TOO_SMALL;
  } else if (count != 0) {
    // value may be null when the caller's size is 0, so an empty result must not reach memcpy.
    std::memcpy(value, bytes.get(), count);
  }
  *valueSize = count;
  return status;
}

s32 parse_astring(const astring* text, void* value, u32* valueSize) {
  // The terminator is part of the value: "abc" needs 4 bytes.
  const u32 size = static_cast<u32>(std::strlen(text)) + 1;
  s32 status = KTR_SUCCESS;
  if (*valueSize < size) {
    status = KTR_BUFFER_TOO_SMALL;
  } else {
    std::memcpy(value, text, size);
  }
  *valueSize = size;
  return status;
}

s32 parse_ustring(const astring* text, void* value, u32* valueSize) {
  u32 needed = 0;
  // This pass only measures. A text that does not convert returns here with valueSize untouched.
  s32 status = UTF8StrToUCS2Str(nullptr, &needed, text);
  if (status != KTR_SUCCESS) return status;
  if (*valueSize < needed) {
    *valueSize = needed;
    return KTR_BUFFER_TOO_SMALL;
  }
  return UTF8StrToUCS2Str(static_cast<ustring*>(value), valueSize, text);
}

}  // namespace

extern "C" {

s32 XLTUTF8ToTypeValue(const astring* text, void* value, u32* valueSize, u32 type) {
  if (text == nullptr || valueSize == nullptr) return KTR_BAD_ARGUMENT;
  // A null value is accepted only with a size of 0, which lets a caller ask for the needed size
  // first.
  if (value == nullptr && *valueSize != 0) return KTR_BAD_ARGUMENT;
  const u32 code = code_of(type);
  const u32 flags = flags_of(type);
  // XLT_TYPE_TIME has a fixed size, so without this test it would fall through parse_fixed and be
  // read as an integer.
  if (code > kLastCode || code == XLT_TYPE_TIME) {
    *valueSize = 0;
    return KTR_INVALID_PARAMETER;
  }

  const u32 fixedSize = fixed_value_size(code);
  if (fixedSize != 0) {
    if (*valueSize < fixedSize) {
      *valueSize = fixedSize;
      return KTR_BUFFER_TOO_SMALL;
    }
    // valueSize is set even when the text is rejected, so only the status tells whether value was
    // written.
    s32 status = parse_fixed(code, flags, text, value);
    *valueSize = fixedSize;
    return status;
  }

  switch (code) {
    case XLT_TYPE_ASTRING:
      return parse_astring(text, value, valueSize);
    case XLT_TYPE_USTRING:
      return parse_ustring(text, value, valueSize);
    default:  // XLT_TYPE_BINARY, XLT_TYPE_HEXBYTES
      return parse_bytes(code, flags, text, value, valueSize);
  }
}

}  // extern "C"

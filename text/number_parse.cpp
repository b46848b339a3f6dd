// Text to numbers without status: what cannot be read gives 0.
#include "text/number_parse.h"

#include <ktrbas/text/numbers.h>
#include <ktrbas/text/unicode.h>

#include <cctype>
#include <cstdlib>

#include "text/c_locale_scope.h"
#include "text/sm_buffer.h"
#include "text/ucs2_length.h"

namespace ktr {

u64 accumulate_decimal(const char* text, bool allowMinus, bool* negative) {
  *negative = false;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') {
    ++p;
  } else if (allowMinus && *p == '-') {
    *negative = true;
    ++p;
  }
  u64 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<u64>(*p - '0');
  return value;
}

}  // namespace ktr

namespace {

// Parses the UTF-8 form of a ustring in a buffer of its length in units plus
// one byte: a unit above 0x7F needs more than one byte and does not fit, so
// such strings (and lone surrogates) give 0.
template <typename T, typename Parse>
T parse_ucs2(const ustring* text, Parse parse) {
  if (!text) return 0;
  u32 size = ktr::ucs2_length(text) + 1;
  if (size == 0) return 0;  // a length of 2^32 - 1 units leaves no room for the NUL
  ktr::SmBuffer<char> utf8(size);
  if (!utf8 || UCS2StrToUTF8Str(utf8.get(), &size, text) != KTR_SUCCESS) return 0;
  return parse(utf8.get());
}

}  // namespace

extern "C" {

s64 ASCIIToSigned64(const astring* text) {
  if (!text) return 0;
  bool negative = false;
  u64 magnitude = ktr::accumulate_decimal(text, true, &negative);
  // Two's complement wrap: the negation is done in unsigned arithmetic.
  return static_cast<s64>(negative ? 0 - magnitude : magnitude);
}

u64 ASCIIToUnSigned64(const astring* text) {
  if (!text) return 0;
  bool negative = false;
  return ktr::accumulate_decimal(text, false, &negative);
}

d64 ASCIIToDouble(const astring* text) {
  if (!text) return 0;
  ktr::CLocaleScope point;
  return std::strtod(text, nullptr);
}

s32 UCS2ToSigned32(const ustring* text) {
  return parse_ucs2<s32>(text, [](const char* utf8) {
    return static_cast<s32>(std::strtol(utf8, nullptr, 10));
  });
}

u32 UCS2ToUnSigned32(const ustring* text) {
  return parse_ucs2<u32>(text, [](const char* utf8) {
    return static_cast<u32>(std::strtoul(utf8, nullptr, 10));
  });
}

s64 UCS2ToSigned64(const ustring* text) {
  return parse_ucs2<s64>(text, [](const char* utf8) { return ASCIIToSigned64(utf8); });
}

u64 UCS2ToUnSigned64(const ustring* text) {
  return parse_ucs2<u64>(text, [](const char* utf8) { return ASCIIToUnSigned64(utf8); });
}

d64 UCS2ToDouble(const ustring* text) {
  return parse_ucs2<d64>(text, [](const char* utf8) {
    ktr::CLocaleScope point;
    return std::strtod(utf8, nullptr);
  });
}

}  // extern "C"

// Validating parsers: the text is checked against the requested form before
// it is read, and the status tells whether it had that form.
#include <ktrbas/text/numbers.h>

#include <strings.h>

#include <cstdlib>

#include "text/number_formats.h"

namespace {

constexpr u32 kHexDigits32 = 8;
constexpr u32 kHexDigits64 = 16;

void set_status(u32* status, s32 value) {
  if (status) *status = static_cast<u32>(value);
}

bool is_decimal_format(u32 format) {
  return format == ktr::kNumberFormatDefault || format == ktr::kNumberFormatDecimal;
}

// Validates text for format and gives the base to read it in, or 0 with the
// status stored when it does not qualify.
int checked_base32(const char* text, u32 format, u32* status) {
  s32 verdict;
  int base;
  if (is_decimal_format(format)) {
    verdict = IsASCIIIntNum(text, TRUE);
    base = 10;
  } else if (format == ktr::kNumberFormatOctal) {
    verdict = IsASCIIOctalNum(text);
    base = 8;
  } else if (format == ktr::kNumberFormatHex) {
    verdict = IsASCIIHexNum(text, kHexDigits32);
    base = 16;
  } else {
    verdict = KTR_BAD_ARGUMENT;
    base = 0;
  }
  set_status(status, verdict);
  return verdict == KTR_SUCCESS ? base : 0;
}

u64 hex_value(const char* text) {
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  u64 value = 0;
  for (; *p; ++p) {
    char c = *p;
    u32 digit = c <= '9' ? static_cast<u32>(c - '0')
                         : static_cast<u32>((c | 0x20) - 'a') + 10;  // validated before
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace

extern "C" {

booln ASCIIToBoolnV(const astring* text, u32* status) {
  set_status(status, KTR_SUCCESS);
  if (text && strcasecmp(text, "true") == 0) return TRUE;
  if (text && strcasecmp(text, "false") == 0) return FALSE;
  set_status(status, KTR_BAD_ARGUMENT);
  return FALSE;
}

s32 ASCIIToSigned32VT(const astring* text, u32 format, u32* status) {
  int base = checked_base32(text, format, status);
  return base ? static_cast<s32>(std::strtol(text, nullptr, base)) : 0;
}

u32 ASCIIToUnSigned32VT(const astring* text, u32 format, u32* status) {
  int base = checked_base32(text, format, status);
  return base ? static_cast<u32>(std::strtoul(text, nullptr, base)) : 0;
}

s64 ASCIIToSigned64VT(const astring* text, u32 format, u32* status) {
  if (format == ktr::kNumberFormatOctal || format == ktr::kNumberFormatHex) {
    set_status(status, KTR_NOT_SUPPORTED);
    return 0;
  }
  if (!is_decimal_format(format)) {
    set_status(status, KTR_BAD_ARGUMENT);
    return 0;
  }
  s32 verdict = IsASCIIIntNum(text, TRUE);
  set_status(status, verdict);
  return verdict == KTR_SUCCESS ? ASCIIToSigned64(text) : 0;
}

u64 ASCIIToUnSigned64VT(const astring* text, u32 format, u32* status) {
  s32 verdict;
  if (is_decimal_format(format)) {
    // A "-" passes the check but is not read: the result is 0.
    verdict = IsASCIIIntNum(text, TRUE);
    set_status(status, verdict);
    return verdict == KTR_SUCCESS ? ASCIIToUnSigned64(text) : 0;
  }
  if (format == ktr::kNumberFormatOctal) {
    set_status(status, KTR_NOT_SUPPORTED);
    return 0;
  }
  if (format != ktr::kNumberFormatHex) {
    set_status(status, KTR_BAD_ARGUMENT);
    return 0;
  }
  verdict = IsASCIIHexNum(text, kHexDigits64);
  set_status(status, verdict);
  return verdict == KTR_SUCCESS ? hex_value(text) : 0;
}

d64 ASCIIToDoubleVT(const astring* text, u32 format, u32* status) {
  u32 integerStatus = KTR_SUCCESS;
  s64 integer = ASCIIToSigned64VT(text, format, &integerStatus);
  set_status(status, KTR_SUCCESS);
  if (integerStatus == KTR_SUCCESS) {
    // The x87 unit converts a 64-bit integer exactly, with more bits than a
    // double has; the store rounds it to the double the caller receives.
    volatile d64 rounded = static_cast<d64>(integer);
    return rounded;
  }
  return ASCIIToDouble(text);
}

}  // extern "C"

// Validators of number texts: 0 when the text qualifies, 271 when it does not.
#include <ktrbas/text/numbers.h>

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex_digit(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Digit>
bool all_digits(const char* p, Digit digit) {
  for (; *p; ++p)
    if (!digit(*p)) return false;
  return true;
}

s32 verdict(bool qualifies) { return qualifies ? KTR_SUCCESS : KTR_BAD_ARGUMENT; }

}  // namespace

extern "C" {

s32 IsASCIIIntNum(const astring* text, u16 signAllowed) {
  if (!text || !*text) return KTR_BAD_ARGUMENT;
  const char* p = text;
  // A sign alone qualifies: it is the first character, followed by no digit.
  if (signAllowed && (*p == '+' || *p == '-')) ++p;
  return verdict(all_digits(p, is_decimal_digit));
}

s32 IsASCIIOctalNum(const astring* text) {
  if (!text || !*text) return KTR_BAD_ARGUMENT;
  return verdict(all_digits(text, is_octal_digit));
}

s32 IsASCIIHexNum(const astring* text, u32 maxDigits) {
  if (!text || !*text) return KTR_BAD_ARGUMENT;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  u32 digits = 0;
  for (; *p; ++p, ++digits)
    if (!is_hex_digit(*p) || digits == maxDigits) return KTR_BAD_ARGUMENT;
  return verdict(digits >= 1);
}

}  // extern "C"

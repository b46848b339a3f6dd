/*
 * Accumulates digits into a 64-bit magnitude, with sign and overflow kept apart, until digit_value
 * rejects a character.
 */
#include "text/integer_text.h"

namespace ktr {

namespace {

int digit_value(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return (v >= 0 && static_cast<unsigned>(v) < base) ? v : -1;
}

}  // namespace

IntegerText read_integer_text(const char* text, unsigned base) {
  IntegerText result;
  const char* p = text;
  if (base == 10 && (*p == '+' || *p == '-')) {
    result.negative = (*p == '-');
    ++p;
  }
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  const u64 limit = ~u64{0};
  for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
    // After an overflow the magnitude stays at the last value that fit.
    if (result.overflow) continue;
    // Tested before multiplying, because u64 arithmetic would wrap: in base 10,
    // 1844674407370955161 can still take a 5 but not a 6.
    if (result.magnitude > (limit - static_cast<u64>(d)) / base) {
      result.overflow = true;
      continue;
    }
    result.magnitude = result.magnitude * base + static_cast<u64>(d);
  }
  return result;
}

}  // namespace ktr

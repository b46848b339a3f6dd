// Integer fields: digits right to left into a small array, then the shared
// field emission adds sign or prefix, precision zeros and padding.
#include "text/format_integer.h"

namespace ktr::fmt {
namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
// Two decimal digits at a time halves the divisions of the common case.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Room for the longest text: 11 octal digits of a 32-bit value.
constexpr u32 kDigitRoom = 12;

// Writes value's digits ending at end; returns the first digit.
char* decimal_digits(u32 value, char* end) {
  char* p = end;
  while (value >= 100) {
    u32 pair = (value % 100) * 2;
    value /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (value >= 10) {
    *--p = kDigitPairs[value * 2 + 1];
    *--p = kDigitPairs[value * 2];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

char* radix_digits(u32 value, u32 shift, const char* digits, char* end) {
  char* p = end;
  u32 mask = (1u << shift) - 1;
  do {
    *--p = digits[value & mask];
    value >>= shift;
  } while (value);
  return p;
}

// Fills in body and precision zeros; precision 0 with the value 0 prints no
// digits at all.
void set_digits(Field& field, const Spec& spec, const char* first, const char* end,
                bool isZero) {
  if (spec.precision == 0 && isZero) return;
  field.body = first;
  field.bodyLength = static_cast<u32>(end - first);
  if (spec.precision > 0 && static_cast<u32>(spec.precision) > field.bodyLength)
    field.leadingZeros = static_cast<u32>(spec.precision) - field.bodyLength;
  // A precision cancels the "0" flag.
  field.zeroPadding = spec.precision < 0;
}

}  // namespace

void emit_signed(Sink& out, const Spec& spec, s32 value) {
  char digits[kDigitRoom];
  char* end = digits + kDigitRoom;
  bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the most negative value exact.
  u32 magnitude = negative ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
  Field field;
  set_digits(field, spec, decimal_digits(magnitude, end), end, magnitude == 0);
  char sign = sign_char(spec, negative);
  if (sign) {
    field.prefix = &sign;
    field.prefixLength = 1;
  }
  emit_field(out, spec, field);
}

void emit_unsigned(Sink& out, const Spec& spec, u32 value) {
  char digits[kDigitRoom];
  char* end = digits + kDigitRoom;
  char* first;
  const char* prefix = nullptr;
  switch (spec.conversion) {
    case 'o':
      first = radix_digits(value, 3, kLowerDigits, end);
      break;
    case 'x':
      first = radix_digits(value, 4, kLowerDigits, end);
      if (spec.alternate && value) prefix = "0x";
      break;
    case 'X':
      first = radix_digits(value, 4, kUpperDigits, end);
      if (spec.alternate && value) prefix = "0X";
      break;
    case 'p':
      first = radix_digits(value, 4, kLowerDigits, end);
      prefix = "0x";
      break;
    default:
      first = decimal_digits(value, end);
      break;
  }
  Field field;
  set_digits(field, spec, first, end, value == 0);
  if (prefix) {
    field.prefix = prefix;
    field.prefixLength = 2;
  }
  // "#o": the first digit printed is a zero; precision zeros may already be it.
  if (spec.conversion == 'o' && spec.alternate && field.bodyLength && field.leadingZeros == 0 &&
      *field.body != '0')
    field.leadingZeros = 1;
  emit_field(out, spec, field);
}

}  // namespace ktr::fmt

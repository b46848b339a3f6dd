// Floating-point fields. std::to_chars with a precision gives exactly the
// correctly rounded digits, independent of locale and of the x87 precision
// mode, and needs no big-number work buffers; this file only arranges those
// digits into the e, f and g forms and their flags.
#include "text/format_float.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "text/format_fixed_exact.h"

namespace ktr::fmt {
namespace {

// A double's exact decimal expansion has at most 1074 digits after the point
// and at most 767 significant digits; digits asked for beyond those are
// zeros, printed as padding instead of being generated.
constexpr u32 kMaxFractionDigits = 1074;
constexpr u32 kMaxSignificantDigits = 768;
// Integer part (309 digits), point, fraction, and slack.
constexpr u32 kTextRoom = 309 + 1 + kMaxFractionDigits + 16;

struct Scientific {
  char digits[kMaxSignificantDigits + 1];  // significant digits, no point
  u32 count = 0;                           // digits stored
  u64 extraZeros = 0;                      // significant zeros beyond kMaxSignificantDigits
  s32 exponent = 0;
};

// value (finite, non-negative) rounded to 1 + fractionDigits significant digits.
void to_scientific(double value, u32 fractionDigits, Scientific& sci) {
  u32 generated = fractionDigits < kMaxSignificantDigits ? fractionDigits : kMaxSignificantDigits;
  sci.extraZeros = fractionDigits - generated;
  char text[kMaxSignificantDigits + 16];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific,
                              static_cast<int>(generated));
  const char* p = text;
  const char* end = result.ptr;
  sci.count = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') sci.digits[sci.count++] = *p;
  // p is at "e", followed by the sign and at least two exponent digits.
  s32 exponent = 0;
  bool negative = p + 1 < end && p[1] == '-';
  for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  sci.exponent = negative ? -exponent : exponent;
}

// "e+05", "E-310": a sign and at least two digits.
u32 exponent_text(s32 exponent, bool upper, char* text) {
  u32 n = 0;
  text[n++] = upper ? 'E' : 'e';
  text[n++] = exponent < 0 ? '-' : '+';
  u32 magnitude = exponent < 0 ? static_cast<u32>(-exponent) : static_cast<u32>(exponent);
  if (magnitude >= 100) text[n++] = static_cast<char>('0' + magnitude / 100);
  text[n++] = static_cast<char>('0' + magnitude / 10 % 10);
  text[n++] = static_cast<char>('0' + magnitude % 10);
  return n;
}

// The "e" form of sci's digits: d.ddd and the exponent.
void emit_exponent_form(Sink& out, const Spec& spec, Field& field, const Scientific& sci,
                        bool upper) {
  char body[kMaxSignificantDigits + 2];
  u32 n = 0;
  body[n++] = sci.digits[0];  // NOLINT(clang-analyzer-core.uninitialized.Assign): to_chars always writes a first digit
  if (sci.count > 1 || sci.extraZeros || spec.alternate) body[n++] = '.';
  std::memcpy(body + n, sci.digits + 1, sci.count - 1);
  n += sci.count - 1;
  char exponent[8];
  field.body = body;
  field.bodyLength = n;
  field.trailingZeros = sci.extraZeros;
  field.suffix = exponent;
  field.suffixLength = exponent_text(sci.exponent, upper, exponent);
  emit_field(out, spec, field);  // NOLINT(clang-analyzer-core.StackAddressEscape): field is scratch, dead once emitted
}

void emit_fixed(Sink& out, const Spec& spec, Field& field, double magnitude, u32 precision) {
  u32 generated = precision < kMaxFractionDigits ? precision : kMaxFractionDigits;
  char body[kTextRoom];
  u32 n = exact_fixed_digits(magnitude, precision, body);
  if (n == 0) {
    auto result = std::to_chars(body, body + sizeof body - 1, magnitude, std::chars_format::fixed,
                                static_cast<int>(generated));
    n = static_cast<u32>(result.ptr - body);
  }
  if (precision == 0 && spec.alternate) body[n++] = '.';
  field.body = body;
  field.bodyLength = n;
  field.trailingZeros = precision - generated;
  emit_field(out, spec, field);  // NOLINT(clang-analyzer-core.StackAddressEscape): field is scratch, dead once emitted
}

// "g": precision significant digits in the f form when the exponent is at
// least -4 and below the precision, else in the e form; trailing zeros (and a
// bare point) go unless "#" is given.
void emit_general(Sink& out, const Spec& spec, Field& field, double magnitude, u32 precision,
                  bool upper) {
  u32 significant = precision == 0 ? 1 : precision;
  Scientific sci;
  to_scientific(magnitude, significant - 1, sci);
  if (!spec.alternate) {
    sci.extraZeros = 0;
    while (sci.count > 1 && sci.digits[sci.count - 1] == '0') --sci.count;
  }
  s32 x = sci.exponent;
  if (!(x >= -4 && x < static_cast<s32>(significant))) {
    emit_exponent_form(out, spec, field, sci, upper);
    return;
  }
  char body[kTextRoom];
  u32 n = 0;
  u32 used = 0;  // digits of sci placed so far
  if (x >= 0) {
    u32 integerDigits = static_cast<u32>(x) + 1;
    for (; n < integerDigits; ++n) body[n] = used < sci.count ? sci.digits[used++] : '0';
  } else {
    body[n++] = '0';
  }
  bool fraction = used < sci.count || sci.extraZeros || spec.alternate;
  if (fraction) {
    body[n++] = '.';
    for (s32 i = x; i < -1; ++i) body[n++] = '0';
    std::memcpy(body + n, sci.digits + used, sci.count - used);
    n += sci.count - used;
  }
  field.body = body;
  field.bodyLength = n;
  field.trailingZeros = sci.extraZeros;
  emit_field(out, spec, field);  // NOLINT(clang-analyzer-core.StackAddressEscape): field is scratch, dead once emitted
}

}  // namespace

void emit_double(Sink& out, const Spec& spec, double value) {
  Field field;
  if (std::isnan(value)) {
    emit_text(out, spec, "NaN", 3);
    return;
  }
  char sign = sign_char(spec, std::signbit(value));
  if (sign) {
    field.prefix = &sign;
    field.prefixLength = 1;
  }
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    field.body = "Inf";
    field.bodyLength = 3;
    emit_field(out, spec, field);
    return;
  }
  field.zeroPadding = true;
  u32 precision = spec.precision < 0 ? 6 : static_cast<u32>(spec.precision);
  switch (spec.conversion) {
    case 'f':
      emit_fixed(out, spec, field, magnitude, precision);
      break;
    case 'e':
    case 'E': {
      Scientific sci;
      to_scientific(magnitude, precision, sci);
      emit_exponent_form(out, spec, field, sci, spec.conversion == 'E');
      break;
    }
    default:
      emit_general(out, spec, field, magnitude, precision, spec.conversion == 'G');
      break;
  }
}

}  // namespace ktr::fmt

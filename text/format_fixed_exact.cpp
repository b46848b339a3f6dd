// A double is mantissa * 2^exponent exactly. When mantissa * 10^precision
// fits 64 bits, shifting it right by -exponent gives the scaled value's
// integer part and the shifted-out bits its exact remainder, so rounding
// (half to even, as the general conversion does for exact ties) needs no big
// numbers. Most "%.3f" values of everyday magnitude take this path.
#include "text/format_fixed_exact.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace ktr::fmt {
namespace {

constexpr u32 kMantissaBits = 52;
constexpr u64 kMantissaMask = (u64{1} << kMantissaBits) - 1;
constexpr int kExponentBias = 1075;  // bias 1023 plus the 52 fraction bits
constexpr u32 kMaxPrecision = 19;    // 10^19 still fits 64 bits

constexpr u64 kPowersOfTen[kMaxPrecision + 1] = {1ull,
                                                 10ull,
                                                 100ull,
                                                 1000ull,
                                                 10000ull,
                                                 100000ull,
                                                 1000000ull,
                                                 10000000ull,
                                                 100000000ull,
                                                 1000000000ull,
                                                 10000000000ull,
                                                 100000000000ull,
                                                 1000000000000ull,
                                                 10000000000000ull,
                                                 100000000000000ull,
                                                 1000000000000000ull,
                                                 10000000000000000ull,
                                                 100000000000000000ull,
                                                 1000000000000000000ull,
                                                 10000000000000000000ull};

// value * 10^precision rounded to an integer, or false.
bool scaled_integer(double magnitude, u32 precision, u64* scaled) {
  u64 bits = std::bit_cast<u64>(magnitude);
  u32 biased = static_cast<u32>(bits >> kMantissaBits);
  u64 mantissa = bits & kMantissaMask;
  if (biased == 0) {
    if (mantissa != 0) return false;  // subnormals: far below what this path serves
    *scaled = 0;
    return true;
  }
  mantissa |= u64{1} << kMantissaBits;
  int exponent = static_cast<int>(biased) - kExponentBias;
  // Trailing zero bits make the shift shorter; integers often lose all of it.
  int zeros = std::countr_zero(mantissa);
  if (exponent < 0) {
    int drop = zeros < -exponent ? zeros : -exponent;
    mantissa >>= drop;
    exponent += drop;
  }
  u64 product;
  if (__builtin_mul_overflow(mantissa, kPowersOfTen[precision], &product)) return false;
  if (exponent >= 0) {
    if (exponent > std::countl_zero(product)) return false;
    *scaled = product << exponent;
    return true;
  }
  u32 shift = static_cast<u32>(-exponent);
  if (shift >= 64) return false;
  u64 quotient = product >> shift;
  u64 remainder = product & ((u64{1} << shift) - 1);
  u64 half = u64{1} << (shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1))) ++quotient;
  *scaled = quotient;
  return true;
}

}  // namespace

u32 exact_fixed_digits(double magnitude, u32 precision, char* out) {
  if (precision > kMaxPrecision) return 0;
  u64 scaled = 0;
  if (!scaled_integer(magnitude, precision, &scaled)) return 0;
  char digits[kExactFixedRoom];
  u32 count = static_cast<u32>(std::to_chars(digits, digits + sizeof digits, scaled).ptr - digits);
  u32 n = 0;
  if (count <= precision) {
    // Below 1: a zero, the point, then zeros up to the first digit.
    out[n++] = '0';
    if (precision) out[n++] = '.';
    std::memset(out + n, '0', precision - count);
    n += precision - count;
    std::memcpy(out + n, digits, count);
    return n + count;
  }
  u32 integerDigits = count - precision;
  std::memcpy(out, digits, integerDigits);
  n = integerDigits;
  if (precision) {
    out[n++] = '.';
    std::memcpy(out + n, digits + integerDigits, precision);
    n += precision;
  }
  return n;
}

}  // namespace ktr::fmt

// The "f" digits of common values in plain integer arithmetic: a fast path
// that gives the same correctly rounded text as the general conversion.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fmt {

// Room the text of exact_fixed_digits needs: 20 digits, the point and one
// leading zero.
constexpr u32 kExactFixedRoom = 24;

// Writes magnitude (finite, non-negative) with precision digits after the
// point into out and returns the length, when value * 10^precision can be
// rounded exactly in 64 bits; 0 when it cannot (the caller falls back).
u32 exact_fixed_digits(double magnitude, u32 precision, char* out);

}  // namespace ktr::fmt

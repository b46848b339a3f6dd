// Decimal accumulation shared by the 64-bit parsers.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Skips leading white space and one sign ("-" only when allowMinus), then
// accumulates decimal digits modulo 2^64 up to the first non-digit; no digit
// gives 0. negative tells whether a "-" was taken.
u64 accumulate_decimal(const char* text, bool allowMinus, bool* negative);

}  // namespace ktr

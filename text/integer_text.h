// Exact reading of integer texts that a validating parser has already
// accepted, so that a number outside its type is reported instead of being
// clamped or wrapped by the C library's conversions.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

struct IntegerText {
  bool negative = false;  // a "-" sign (decimal texts only)
  bool overflow = false;  // the magnitude does not fit 64 bits
  u64 magnitude = 0;
};

// Reads an optional sign and decimal digits (base 10), octal digits (base 8)
// or hexadecimal digits after an optional 0x or 0X (base 16), up to the first
// character that is none of these.
IntegerText read_integer_text(const char* text, unsigned base);

}  // namespace ktr

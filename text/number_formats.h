// Format codes of the validating number parsers (the format flags of the
// type-value translation).
#pragma once

#include <ktrbas/types.h>

namespace ktr {

constexpr u32 kNumberFormatDefault = 0;
constexpr u32 kNumberFormatOctal = 0x200;
constexpr u32 kNumberFormatDecimal = 0x300;
constexpr u32 kNumberFormatHex = 0x400;

}  // namespace ktr

// Integer to text into a bounded buffer, by radix.
#include <ktrbas/text/wide_string.h>

#include <charconv>
#include <cstring>

#include "text/bounded_status.h"

namespace {

using namespace ktr::bounded;

// Room for 32 binary digits, a sign and a terminator.
constexpr size_t kNumberTextMax = 34;

// Radix 2 gives the binary digits without leading zeros, and nothing at all
// for 0; 8 and 16 show the 32-bit pattern; any other radix is decimal.
template <typename Int>
int number_to_text(Int value, astring* dst, size_t size, s32 radix) {
  if (size == 0 || dst == nullptr) return kInvalid;
  char text[kNumberTextMax];
  char* end = text;
  u32 bits = static_cast<u32>(value);
  switch (radix) {
    case 2:
      if (bits != 0) end = std::to_chars(text, text + sizeof text, bits, 2).ptr;
      break;
    case 8:
    case 16:
      end = std::to_chars(text, text + sizeof text, bits, radix).ptr;
      break;
    default:
      end = std::to_chars(text, text + sizeof text, value).ptr;
      break;
  }
  size_t length = static_cast<size_t>(end - text);
  if (size <= length) return kTooSmall;
  std::memcpy(dst, text, length);
  dst[length] = '\0';
  return kOk;
}

}  // namespace

extern "C" {

s32 _ltoa_s(s32 value, astring* dst, size_t size, s32 radix) { return number_to_text(value, dst, size, radix); }

s32 _ultoa_s(u32 value, astring* dst, size_t size, s32 radix) { return number_to_text(value, dst, size, radix); }

}  // extern "C"

// Backslash escapes of a ustring as an astring: \t \n \r \\, printable ASCII as
// itself, every other unit as \u and four lower-case hexadecimal digits.
#include <ktrbas/text/unicode.h>

#include <cstring>

#include "text/managed_string.h"

namespace {

constexpr u32 kEscapeStartCapacity = 6144;
constexpr char kLowerHex[] = "0123456789abcdef";

u32 backslash_and(char c, char* piece) {
  piece[0] = '\\';
  piece[1] = c;
  return 2;
}

// The text of one unit in piece; returns its length.
u32 escape_unit(u16 unit, char* piece) {
  switch (unit) {
    case '\t': return backslash_and('t', piece);
    case '\n': return backslash_and('n', piece);
    case '\r': return backslash_and('r', piece);
    case '\\': return backslash_and('\\', piece);
    default: break;
  }
  if (unit >= 0x20 && unit <= 0x7F) {
    piece[0] = static_cast<char>(unit);
    return 1;
  }
  piece[0] = '\\';
  piece[1] = 'u';
  for (u32 k = 0; k < 4; ++k) piece[2 + k] = kLowerHex[(unit >> (12 - 4 * k)) & 15];
  return 6;
}

}  // namespace

extern "C" s32 UCS2ToEscape(astring* buffer, u32* size, const ustring* source) {
  if (!source) return KTR_INVALID_PARAMETER;
  ktr::ScopedUtf8Str text;
  if (!SSUTF8StrAlloc(&text.string, kEscapeStartCapacity)) return KTR_FAILED;
  // Pieces are gathered in a small block and appended a block at a time.
  char block[256];
  u32 used = 0;
  for (const ustring* p = source; *p != 0; ++p) {
    used += escape_unit(*p, block + used);
    if (used > sizeof block - 6) {
      if (ktr::managed_append(&text.string, block, used) != KTR_SUCCESS) return KTR_FAILED;
      used = 0;
    }
  }
  if (ktr::managed_append(&text.string, block, used) != KTR_SUCCESS) return KTR_FAILED;
  u32 needed = text.string.length + 1;
  if (size) {
    if (needed > *size) {
      *size = needed;
      return KTR_BUFFER_TOO_SMALL;
    }
    *size = needed;
  }
  if (buffer) std::memcpy(buffer, text.string.pStr, needed);
  return KTR_SUCCESS;
}

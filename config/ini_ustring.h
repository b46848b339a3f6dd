// The declared size of a UCS-2 string stored in an INI file.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

// True when size is the string's length in code units times 2 plus 2. The
// string is not read past size bytes, so an unterminated one never matches.
inline bool ustring_size_matches(const ustring* string, u32 size) {
  if (size < 2 || size % 2 != 0) return false;
  u32 units = size / 2;
  for (u32 i = 0; i < units; ++i) {
    if (string[i] == 0) return i == units - 1;
  }
  return false;
}

}  // namespace ktr::ini

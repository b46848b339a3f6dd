// Strings of fetched structures, read only inside the structure's bytes.
#pragma once

#include <ktrbas/types.h>

#include <string_view>

namespace ktr::fw {

// The string whose number stands at formatted-area offset numberOffset of
// the structure, bounded by the structure's size; false when the offset lies
// outside the formatted area, the number is 0 or the string is missing.
bool numbered_string(const u8* structure, u16 size, u32 numberOffset, std::string_view& text);

}  // namespace ktr::fw

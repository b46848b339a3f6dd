// Appending markup to an XML buffer in one piece, so that a buffer that
// cannot grow keeps well-formed text instead of half a tag.
#pragma once

#include <ktrbas/text/unicode.h>

#include <initializer_list>
#include <string_view>

namespace ktr {

// Appends the pieces joined; nothing when the joined text cannot be made or
// the buffer cannot grow.
void append_pieces(SSUTF8Str* buffer, std::initializer_list<std::string_view> pieces);

// The text of a managed string (empty for one without buffer).
inline std::string_view text_of(const SSUTF8Str* string) {
  if (string == nullptr || string->pStr == nullptr) return {};
  return std::string_view(string->pStr, string->length);
}

}  // namespace ktr

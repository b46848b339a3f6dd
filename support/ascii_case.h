// In-place case changes, byte by byte, in the process's character classification.
#pragma once

#include <cctype>

namespace ktr {

inline char* to_lower_in_place(char* text) {
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

inline char* to_upper_in_place(char* text) {
  for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

}  // namespace ktr

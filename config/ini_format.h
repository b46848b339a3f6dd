// Limits and byte classes of the INI format shared by the reader and the writer.
#pragma once

#include <ktrbas/types.h>

namespace ktr::ini {

// A line is read in pieces of at most kLineReadSize - 1 bytes into a buffer of
// kLineBufferSize bytes; the remainder of a longer line is read as a line of its own.
inline constexpr u32 kLineBufferSize = 8451;
inline constexpr u32 kLineReadSize = 8450;
// Section names handed out through the fixed name buffer, terminator included.
inline constexpr u32 kNameBufferSize = 256;
// The text of a typed value, terminator included.
inline constexpr u32 kTypedTextSize = 8193;
// The largest value text the writer accepts, terminator included.
inline constexpr u32 kMaxValueSize = 8193;

// Value type codes of the path-based readers and writers.
enum ValueType : u32 {
  kTypeAstring = 1,
  kTypeUstring = 2,
  kTypeBinary = 3,
  kTypeBooln = 4,
  kTypeU32 = 5,
  kTypeS32 = 6,
  kTypeU64 = 7,
  kTypeS64 = 8,
  kTypeD64 = 9,
};

// Mode of files that do not exist yet, and the mask kept from existing ones.
inline constexpr u32 kDefaultFileMode = 0644;
inline constexpr u32 kDirectoryMode = 0755;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

inline bool is_comment_start(char c) { return c == '#' || c == ';'; }

}  // namespace ktr::ini

// The reader's scans over a stream open for reading, from its current position.
#pragma once

#include <cstdio>
#include <string_view>

#include <ktrbas/types.h>

#include "config/ini_line_reader.h"

namespace ktr::ini {

// Reads lines until the good header of section. 0 found (the stream stands
// after the header), 261 a malformed header on the way or a read error, 262
// the end of the stream.
s32 find_section(FILE* stream, std::string_view section, LineBuffer& line);

// One key line of a section as the reader sees it.
struct KeyLine {
  std::string_view key;
  std::string_view value;
};

enum class KeyLineRead { kKey, kSectionEnd, kError };

// The next key line of the section the stream stands in; comment lines and
// lines without "=" are passed over. kSectionEnd at a header or the end of
// the stream.
KeyLineRead next_key_line(FILE* stream, LineBuffer& line, KeyLine& out);

// The scans behind GetValue, GetAllKeys and GetAllSections, with the caller's
// line buffer.
s32 scan_value(FILE* stream, std::string_view section, std::string_view key, char* buffer, u32* size,
               LineBuffer& line);
s32 scan_keys(FILE* stream, std::string_view section, char* buffer, u32* size, LineBuffer& line);
s32 scan_sections(FILE* stream, char* buffer, u32* size, LineBuffer& line);

}  // namespace ktr::ini

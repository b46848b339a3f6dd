// The steps of rewriting an INI file, from an input stream to an output stream.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string_view>

#include <ktrbas/types.h>

#include "config/ini_line_reader.h"

namespace ktr::ini {

// Copies lines up to the good header of section; the header is written when
// inclusive. 0, 261 (a malformed header on the way, written first, or a read
// error), 262 (no such section), 19 (a write failed).
s32 copy_to_section(FILE* input, FILE* output, std::string_view section, bool inclusive, LineBuffer& line);

// Inside a section: replaces the first line of key by "key=value" (or drops
// it when value is nullptr), or inserts the line after the section's last key
// line; copies the rest.
s32 update_key(FILE* input, FILE* output, std::string_view key, const char* value, LineBuffer& line);

// Drops the rest of a deleted section and copies what follows it.
s32 copy_after_section(FILE* input, FILE* output, LineBuffer& line);

// Copies the bytes of input between from and to, then returns the input to
// where it stood.
s32 copy_range(FILE* input, FILE* output, off_t from, off_t to);

}  // namespace ktr::ini

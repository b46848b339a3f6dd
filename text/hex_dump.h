// The hexadecimal dump format of the logs: 16 bytes to a line of 81
// characters ending in CR LF.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

constexpr u32 kHexDumpBytesPerLine = 16;
constexpr u32 kHexDumpLineLength = 81;

// Formats one line of count bytes (1 to 16) at offset into line[82]
// (NUL-terminated).
void format_hex_dump_line(char* line, u32 offset, const u8* bytes, u32 count);

}  // namespace ktr

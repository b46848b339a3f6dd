// Hexadecimal dumps appended to managed strings:
//   "0x00000100: 41 42 43 0A:FF ...   ABC..  \r\n"
// Offset, sixteen byte columns with colons before bytes 4, 8 and 12, the
// printable characters, CR LF. A short last line is blank where its missing
// bytes and their colons would be.
#include "text/hex_dump.h"

#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

#include <cstring>

#include "text/managed_string.h"

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr u32 kOffsetColumn = 2;      // after "0x"
constexpr u32 kFirstByteColumn = 12;  // byte i at 12 + 3i
constexpr u32 kFirstCharColumn = 62;  // byte i at 62 + i
constexpr u32 kLineEndColumn = 79;    // CR LF
constexpr u32 kDumpStartCapacity = 2048;

constexpr bool is_shown(u8 c) { return c >= 0x20 && c <= 0x7A; }

}  // namespace

namespace ktr {

void format_hex_dump_line(char* line, u32 offset, const u8* bytes, u32 count) {
  std::memset(line, ' ', kHexDumpLineLength);
  line[0] = '0';
  line[1] = 'x';
  for (u32 k = 0; k < 8; ++k) line[kOffsetColumn + k] = kUpperHex[(offset >> (28 - 4 * k)) & 15];
  line[10] = ':';
  for (u32 i = 0; i < count; ++i) {
    // Groups of four are set apart by a colon before their first byte; a
    // short last line shows only the groups it has.
    if (i % 4 == 0 && i != 0) line[kFirstByteColumn + 3 * i - 1] = ':';
    line[kFirstByteColumn + 3 * i] = kUpperHex[bytes[i] >> 4];
    line[kFirstByteColumn + 3 * i + 1] = kUpperHex[bytes[i] & 15];
    line[kFirstCharColumn + i] = is_shown(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
  }
  line[kLineEndColumn] = '\r';
  line[kLineEndColumn + 1] = '\n';
  line[kHexDumpLineLength] = '\0';
}

}  // namespace ktr

extern "C" {

s32 BufToSSUTF8Str(SSUTF8Str* string, const u8* bytes, u32 count, u32 baseOffset) {
  if (!bytes || count == 0) return KTR_SUCCESS;
  char line[ktr::kHexDumpLineLength + 1];
  const u32 lengthBefore = string != nullptr ? string->length : 0;
  for (u32 start = 0; start < count; start += ktr::kHexDumpBytesPerLine) {
    u32 n = count - start < ktr::kHexDumpBytesPerLine ? count - start : ktr::kHexDumpBytesPerLine;
    ktr::format_hex_dump_line(line, baseOffset + start, bytes + start, n);
    if (ktr::managed_append(string, line, ktr::kHexDumpLineLength) != KTR_SUCCESS) {
      // A failed dump leaves the string as it was, not with its first lines.
      if (string != nullptr && string->pStr != nullptr) {
        string->length = lengthBefore;
        string->pStr[lengthBefore] = '\0';
      }
      return KTR_FAILED;
    }
  }
  return KTR_SUCCESS;
}

s32 BufToSSUCS2Str(SSUCS2Str* string, const u8* bytes, u32 count, u32 baseOffset) {
  ktr::ScopedUtf8Str dump;
  if (!SSUTF8StrAlloc(&dump.string, kDumpStartCapacity)) return KTR_OUT_OF_MEMORY;
  if (BufToSSUTF8Str(&dump.string, bytes, count, baseOffset) != KTR_SUCCESS) return KTR_FAILED;
  // The dump is ASCII: its UCS-2 form cannot fail to convert, only to fit.
  if (ktr::managed_append_converted(string, dump.string.pStr, dump.string.length) != KTR_SUCCESS) {
    return KTR_FAILED;
  }
  return KTR_SUCCESS;
}

astring* BinaryToUTF8HexDump(const u8* bytes, u32* size, u32 baseOffset) {
  if (!size) return nullptr;
  ktr::ScopedUtf8Str dump;
  if (!SSUTF8StrAlloc(&dump.string, kDumpStartCapacity)) return nullptr;
  if (BufToSSUTF8Str(&dump.string, bytes, *size, baseOffset) != KTR_SUCCESS) return nullptr;
  auto* result = static_cast<astring*>(SMAllocMem(dump.string.length + 1));
  if (!result) return nullptr;
  std::memcpy(result, dump.string.pStr, dump.string.length + 1);
  *size = dump.string.length + 1;
  return result;
}

}  // extern "C"

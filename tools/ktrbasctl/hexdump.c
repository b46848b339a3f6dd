/*
 * Prints sixteen bytes a row; firstOffset only shifts the labels, so 20 bytes from 0 give rows
 * 0000 and 0010.
 */
#include "hexdump.h"

void hexdump(FILE* out, const char* indent, const u8* bytes, size_t length, u32 firstOffset) {
  for (size_t line = 0; line < length; line += 16) {
    fprintf(out, "%s%04x:", indent, (unsigned)(firstOffset + line));
    for (size_t i = line; i < line + 16 && i < length; ++i) fprintf(out, " %02x", bytes[i]);
    fputc('\n', out);
  }
}

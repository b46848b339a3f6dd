#include "listing_line.h"

#include <string.h>

/* The longest line this writes itself; a longer name goes through fprintf. */
#define LINE_MAX_BYTES 160

/* value in decimal, right-aligned to width (never cut), at p; the end. */
static char* put_decimal(char* p, unsigned value, int width) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) *p++ = ' ';
  while (n > 0) *p++ = digits[--n];
  return p;
}

/* value as at least four upper-case hex digits at p; the end. */
static char* put_hex4(char* p, unsigned value) {
  static const char hex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = hex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = 4 - n; pad > 0; --pad) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

void put_listing_line(FILE* out, unsigned handle, unsigned type, unsigned length, unsigned size, const char* name) {
  size_t nameLength = strlen(name);
  /* The numbers take at most 2 + 8 + 4 * 10 bytes with the separators. */
  if (nameLength > LINE_MAX_BYTES - 64) {
    fprintf(out, "0x%04X  %4u  %6u  %4u  %s\n", handle, type, length, size, name);
    return;
  }
  char line[LINE_MAX_BYTES];
  char* p = line;
  *p++ = '0';
  *p++ = 'x';
  p = put_hex4(p, handle);
  *p++ = ' ';
  *p++ = ' ';
  p = put_decimal(p, type, 4);
  *p++ = ' ';
  *p++ = ' ';
  p = put_decimal(p, length, 6);
  *p++ = ' ';
  *p++ = ' ';
  p = put_decimal(p, size, 4);
  *p++ = ' ';
  *p++ = ' ';
  memcpy(p, name, nameLength);
  p += nameLength;
  *p++ = '\n';
  fwrite(line, 1, (size_t)(p - line), out);
}

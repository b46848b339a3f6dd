#include "utf8_sequence.h"

size_t ctl_utf8_sequence(const unsigned char* text, size_t left) {
  unsigned char lead = text[0];
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > left) return 0;
  if (length == 2 && lead < 0xC2) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

#include "pci_address.h"

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* One to maxDigits hexadecimal digits up to the stop character. */
static int field(const char** text, int maxDigits, char stop, unsigned* value) {
  int digits = 0;
  *value = 0;
  while (**text != stop && **text != '\0') {
    int d = hex_digit(**text);
    if (d < 0 || ++digits > maxDigits) return 0;
    *value = *value * 16 + (unsigned)d;
    ++*text;
  }
  if (digits == 0 || **text != stop) return 0;
  if (stop != '\0') ++*text;
  return 1;
}

int pci_parse_location(const char* text, PciLocation* location) {
  unsigned bus, device, function;
  if (!field(&text, 2, ':', &bus) || !field(&text, 2, '.', &device) || !field(&text, 1, '\0', &function)) return 0;
  if (device > 31 || function > 7) return 0;
  location->bus = (u8)bus;
  location->device = (u8)device;
  location->function = (u8)function;
  return 1;
}

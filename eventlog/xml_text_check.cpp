/*
 * Decodes the text one UTF-8 sequence at a time: the lead byte fixes the length and the smallest
 * value allowed, continuation bytes add six bits each, and the result is tested against the XML
 * ranges. The first bad sequence ends the check; empty text passes.
 */
#include "eventlog/xml_text_check.h"

#include <ktrbas/types.h>

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool is_xml_char(u32 c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

}  // namespace

namespace ktr {

bool is_xml_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    u32 length = 0;
    u32 value = 0;
    u32 least = 0;  // the smallest value of this length: shorter forms are refused
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    // Must come before the loop, which reads up to text[i + length - 1].
    if (text.size() - i < length) return false;
    for (u32 k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (!is_continuation(next)) return false;
      // For C3 A9: 3 shifted by six is 0xC0, plus 0x29 gives 0xE9.
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || !is_xml_char(value)) return false;
    i += length;
  }
  return true;
}

}  // namespace ktr

/*
 * Scans the document once from left to right, with one index and a stack of open element names.
 * Tags push and pop that stack; text inside an element goes to the entity parser or the UTF-8
 * decoder, which move the index past what they read. The first violation ends the scan with false.
 */
#include "xml_check.h"

#include <string>
#include <vector>

namespace ktr::fuzz {

namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

bool name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(unsigned char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The character at text[at] as a code point (strict UTF-8), advancing at; -1 when invalid.
long next_char(std::string_view text, size_t& at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence cut off by the end fails here: a two-byte lead as the last byte gives at + 1 ==
  // size. The added 1 lets a final ASCII byte through.
  if (extra < 0 || at + extra >= text.size() + (extra == 0 ? 1 : 0)) return -1;
  long value = extra == 0 ? c : c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char d = static_cast<unsigned char>(text[at + i]);
    if ((d & 0xC0) != 0x80) return -1;
    value = value << 6 | (d & 0x3F);
  }
  static const long kMin[] = {0, 0x80, 0x800, 0x10000};
  // The minimum per length refuses overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < kMin[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  at += static_cast<size_t>(extra) + 1;
  return value;
}

// The decoder's -1 lies in none of these ranges, so invalid UTF-8 is refused here too.
bool allowed(long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects at on the '&' and moves it past the ';' even when the name then proves invalid.
bool entity(std::string_view text, size_t& at) {
  size_t end = text.find(';', at);
  if (end == std::string_view::npos || end - at > 12) return false;
  std::string_view name = text.substr(at + 1, end - at - 1);
  at = end + 1;
  if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return true;
  if (name.size() < 2 || name[0] != '#') return false;
  bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  long value = 0;
  for (char d : digits) {
    int v = (d >= '0' && d <= '9') ? d - '0' : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10 : -1;
    if (v < 0) return false;
    value = value * (hex ? 16 : 10) + v;
    // Checking after each digit keeps value small enough that the next multiplication cannot
    // overflow.
    if (value > 0x10FFFF) return false;
  }
  return allowed(value);
}

}  // namespace

bool xml_log_well_formed(std::string_view document) {
  if (document.substr(0, kHeader.size()) != kHeader) return false;
  std::vector<std::string_view> open;
  bool rootSeen = false;
  size_t at = kHeader.size();
  while (at < document.size()) {
    char c = document[at];
    if (c == '<') {
      size_t end = document.find('>', at);
      if (end == std::string_view::npos) return false;
      std::string_view tag = document.substr(at + 1, end - at - 1);
      bool closing = !tag.empty() && tag[0] == '/';
      bool empty = !closing && !tag.empty() && tag.back() == '/';
      // Drops the one slash: "/a" and "a/" both give "a". Attributes then fail on the space,
      // comments on the '!'.
      std::string_view name = tag.substr(closing ? 1 : 0, tag.size() - (closing || empty ? 1 : 0));
      if (name.empty() || !name_start(static_cast<unsigned char>(name[0]))) return false;
      for (char n : name) {
        if (!name_char(static_cast<unsigned char>(n))) return false;
      }
      if (closing) {
        if (open.empty() || open.back() != name) return false;
        open.pop_back();
      } else {
        if (open.empty() && rootSeen) return false;  // a second root
        rootSeen = true;
        // The views point into document, so nothing is copied. An empty element is never pushed,
        // so "<a/>" alone is a complete root.
        if (!empty) open.push_back(name);
      }
      at = end + 1;
    } else if (open.empty()) {
      // Outside the root only white space.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      ++at;
    } else if (c == '&') {
      if (!entity(document, at)) return false;
    } else {
      if (c == '>' && at >= 2 && document.substr(at - 2, 3) == "]]>") return false;
      if (!allowed(next_char(document, at))) return false;
    }
  }
  // False for a header with no root, or for elements left open.
  return rootSeen && open.empty();
}

}  // namespace ktr::fuzz

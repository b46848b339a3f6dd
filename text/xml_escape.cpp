#include "text/xml_escape.h"

#include <ktrbas/support/memory.h>
#include <ktrbas/text/xmlbuf.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ktr {

namespace {

// The entity of a byte, or an empty view when the byte stays as it is.
std::string_view entity_of(char c) {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return {};
  }
}

// One pass: the escaped text measured first, so it is allocated once.
char* escape_once(std::string_view text, u32* length) {
  u64 escapedLength = 0;
  for (char c : text) {
    std::string_view entity = entity_of(c);
    escapedLength += entity.empty() ? 1 : entity.size();
  }
  if (escapedLength >= std::numeric_limits<u32>::max()) return nullptr;
  auto* out = static_cast<char*>(SMAllocMem(static_cast<u32>(escapedLength) + 1));
  if (out == nullptr) return nullptr;
  char* p = out;
  for (char c : text) {
    std::string_view entity = entity_of(c);
    if (entity.empty()) {
      *p++ = c;
    } else {
      std::memcpy(p, entity.data(), entity.size());
      p += entity.size();
    }
  }
  *p = '\0';
  *length = static_cast<u32>(escapedLength);
  return out;
}

}  // namespace

char* escape_xml(std::string_view text, u32 passes, u32* length) {
  passes = std::min(passes, kMaxEscapePasses);
  char* current = nullptr;
  u32 currentLength = 0;
  for (u32 pass = 0; pass < passes; ++pass) {
    std::string_view source = current ? std::string_view(current, currentLength) : text;
    char* next = escape_once(source, &currentLength);
    SMFreeMem(current);
    if (next == nullptr) return nullptr;
    current = next;
  }
  if (current != nullptr) *length = currentLength;
  return current;
}

}  // namespace ktr

extern "C" {

// The size on entry is only a capacity hint: the result is measured exactly.
astring* XGEscapeXMLUTF8Str(const astring* text, u32* size, u32 passes) {
  if (text == nullptr || size == nullptr || passes == 0) return nullptr;
  u32 length = 0;
  char* escaped = ktr::escape_xml(text, passes, &length);
  if (escaped != nullptr) *size = length;
  return escaped;
}

}  // extern "C"

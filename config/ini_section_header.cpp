/*
 * Recognises a section header line and yields its name as a view into that line, which
 * ParseForSection() copies out as a string of limited length.
 */
#include "config/ini_section_header.h"

#include <ktrbas/ini/reader.h>

#include "config/ini_format.h"

namespace ktr::ini {

SectionHeader parse_section_header(const char* text) {
  SectionHeader header;
  const char* p = skip_blanks(text);
  if (*p != '[') return header;
  const char* name = p + 1;
  // The first "]" ends the name and what follows is ignored: "[a]b]" names "a".
  const char* close = std::strchr(name, ']');
  if (close == nullptr) {
    header.kind = HeaderKind::kMalformed;
    header.name = std::string_view(name);
  } else {
    header.kind = HeaderKind::kGood;
    header.name = std::string_view(name, static_cast<size_t>(close - name));
  }
  return header;
}

}  // namespace ktr::ini

extern "C" s32 ParseForSection(const astring* line, astring* name) {
  using namespace ktr::ini;
  if (line == nullptr || name == nullptr) return KTR_INVALID_PARAMETER;
  SectionHeader header = parse_section_header(line);
  // The name buffer holds kNameBufferSize bytes; a longer name is cut to fit.
  size_t n = header.name.size() < kNameBufferSize - 1 ? header.name.size() : kNameBufferSize - 1;
  // A line that is no header has a view without data, so the copy is skipped and name becomes
  // empty. A malformed header still yields its name.
  if (n != 0) std::memcpy(name, header.name.data(), n);
  name[n] = '\0';
  switch (header.kind) {
    case HeaderKind::kGood: return KTR_SUCCESS;
    case HeaderKind::kMalformed: return KTR_INI_BAD_SECTION;
    case HeaderKind::kNone: break;
  }
  return KTR_FAILED;
}

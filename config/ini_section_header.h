// Recognising section header lines.
#pragma once

#include <cstring>
#include <string_view>

#include <ktrbas/types.h>

namespace ktr::ini {

enum class HeaderKind { kNone, kGood, kMalformed };

// A header as found in a line's text. The name points into the line: for a
// good header it is every byte between "[" and the next "]"; for a malformed
// one (no "]") every byte after "[", its line feed included. Names are kept in
// full, whatever their length, so a long name is matched and listed exactly.
struct SectionHeader {
  HeaderKind kind = HeaderKind::kNone;
  std::string_view name;

  bool is_good() const { return kind == HeaderKind::kGood; }
  bool names(std::string_view section) const { return is_good() && name == section; }
};

// Leading blanks are skipped; a line whose first other byte is "[" is a header.
SectionHeader parse_section_header(const char* text);

}  // namespace ktr::ini

// Text an XML document can carry.
#pragma once

#include <string_view>

namespace ktr {

// True when text is well-formed UTF-8 (shortest forms, no surrogates, at
// most U+10FFFF) made only of characters XML 1.0 allows: tab, line feed,
// carriage return, and U+0020 up except U+FFFE and U+FFFF.
bool is_xml_text(std::string_view text);

}  // namespace ktr

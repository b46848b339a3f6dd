// A strict check of the documents the XML log writes: the header, one root
// element, elements without attributes, character data with the predefined
// and numeric entities, valid UTF-8 and no character XML 1.0 forbids. What
// it accepts is a well-formed document; it rejects some well-formed ones
// (attributes, comments, CDATA) that the log never holds.
#pragma once

#include <string_view>

namespace ktr::fuzz {

bool xml_log_well_formed(std::string_view document);

}  // namespace ktr::fuzz

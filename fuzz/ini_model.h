// A plain model of how an INI file reads: sections, keys and values as the
// format defines them, for comparing with what the reader returns. It knows
// only files the format covers fully: no NUL bytes and no line longer than
// the reader's line buffer (fits_model).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktr::fuzz {

struct IniLookup {
  int status;         // 0, 261, 262 or 263
  std::string value;  // with status 0
};

// True when the model's answers are those of the format for content.
bool ini_fits_model(std::string_view content);

// The value of key in the first section called section.
IniLookup ini_model_value(std::string_view content, std::string_view section, std::string_view key);

// Every well-formed header's name in file order; status 261 when a malformed
// header stops the listing, 262 when there is none.
int ini_model_sections(std::string_view content, std::vector<std::string>* names);

// The list form of names: each with its NUL, then one more NUL.
std::string ini_list(const std::vector<std::string>& names);

}  // namespace ktr::fuzz

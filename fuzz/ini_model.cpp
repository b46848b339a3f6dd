/*
 * Works out by plain string scanning what a correct INI lookup or section listing must give. The
 * walks over content take their lines from split_lines and find sections through header, so lookup
 * and listing agree on what a section is. Nothing is kept between calls; a caller asks
 * ini_fits_model first to learn whether the other answers may be held against a reader.
 */
#include "ini_model.h"

#include "fuzz_support.h"

namespace ktr::fuzz {

namespace {

// The reader's longest line, its line feed included; section names fill a
// 256-byte buffer.
constexpr size_t kLineMax = 8449;
constexpr size_t kNameMax = 255;

std::string_view skip_blanks(std::string_view line) {
  size_t at = line.find_first_not_of(" \t");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// -1 no header, 0 good (name set), 261 malformed.
int header(std::string_view line, std::string_view* name) {
  std::string_view text = skip_blanks(line);
  if (text.empty() || text[0] != '[') return -1;
  size_t close = text.find(']', 1);
  // Text behind the first closing bracket is ignored: " [a]b]" gives the name "a", and "[]" an
  // empty name.
  if (close == std::string_view::npos) return 261;
  *name = text.substr(1, close - 1);
  return 0;
}

}  // namespace

bool ini_fits_model(std::string_view content) {
  if (content.find('\0') != std::string_view::npos) return false;
  for (std::string_view line : split_lines(content)) {
    // The view lacks its line feed, so one is added: 8447 bytes still fit, 8448 do not.
    if (line.size() + 1 >= kLineMax) return false;
    std::string_view name;
    if (header(line, &name) == 0 && name.size() > kNameMax) return false;
  }
  return true;
}

IniLookup ini_model_value(std::string_view content, std::string_view section, std::string_view key) {
  std::vector<std::string_view> lines = split_lines(content);
  size_t i = 0;
  for (;; ++i) {
    if (i == lines.size()) return {262, {}};
    std::string_view name;
    int kind = header(lines[i], &name);
    if (kind == 261) return {261, {}};
    if (kind == 0 && name == section) break;
  }
  for (++i; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Tested before blanks are skipped, so an indented " ;a=1" is no comment but the key ";a".
    if (!line.empty() && (line[0] == '#' || line[0] == ';')) continue;
    std::string_view text = skip_blanks(line);
    // Even an unclosed bracket ends the section, and a later section of the same name is not
    // searched.
    if (!text.empty() && text[0] == '[') return {263, {}};
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Blanks count and the first equals sign splits: "a =b=c" has the key "a " and the value
    // "b=c".
    if (text.substr(0, equals) == key) return {0, std::string(text.substr(equals + 1))};
  }
  return {263, {}};
}

int ini_model_sections(std::string_view content, std::vector<std::string>* names) {
  names->clear();
  for (std::string_view line : split_lines(content)) {
    std::string_view name;
    int kind = header(line, &name);
    if (kind == 261) return 261;
    if (kind == 0) names->emplace_back(name);
  }
  return names->empty() ? 262 : 0;
}

std::string ini_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

}  // namespace ktr::fuzz

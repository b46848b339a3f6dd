// The registration file reader on any file content. The input's first line
// is the entry's name, the rest the file. The value found is compared with a
// plain reading of the "name=value" lines: the first line whose name is
// exactly the one asked for, "#" and ";" lines left out, blanks around the
// value dropped.
#include <ktrbas/support/memory.h>

#include <string_view>

#include "fuzz_support.h"
#include "support/registration_file.h"

using namespace ktr::fuzz;

namespace {

std::string path;

bool blank(char c) { return c == ' ' || c == '\t'; }

// 0 with the value, or 256.
int model(std::string_view content, std::string_view name, std::string* value) {
  for (std::string_view line : split_lines(content)) {
    size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    if (start < line.size() && (line[start] == '#' || line[start] == ';')) continue;
    size_t equals = line.find('=', start);
    if (equals == std::string_view::npos || line.substr(start, equals - start) != name) continue;
    size_t from = equals + 1, to = line.size();
    while (from < to && blank(line[from])) ++from;
    while (to > from && blank(line[to - 1])) --to;
    *value = std::string(line.substr(from, to - from));
    return 0;
  }
  return 256;
}

bool fits_model(std::string_view content) {
  if (content.find('\0') != std::string_view::npos) return false;
  for (std::string_view line : split_lines(content)) {
    if (line.size() + 1 >= ktr::kRegistrationLineMax - 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = scratch_file("zureg.cfg");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  std::string name = in.c_line(300);
  std::string content = in.rest();
  if (!put_file(path, content)) return 0;

  astring* value = nullptr;
  s32 status = ktr::find_registration_value(path.c_str(), name.c_str(), &value);
  check(status == 0 || status == 256, "the reader finds the entry or reports it missing");
  check((status == 0) == (value != nullptr), "a value comes only with success");
  std::string got = value ? value : "";
  SMFreeMem(value);
  if (status == 0) {
    check(got.find('\n') == std::string::npos, "a value holds no line feed", got);
    check(got.empty() || (!blank(got.front()) && !blank(got.back())), "a value is trimmed", got);
  }
  if (!fits_model(content)) return 0;
  std::string expected;
  check(status == model(content, name, &expected), "the entry is found exactly when the file names it", content);
  if (status == 0) check(got == expected, "the value is the entry's", content);
  return 0;
}

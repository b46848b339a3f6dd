// What the fuzz targets share: reading a fuzzer's input field by field, a
// private scratch folder, and a check that aborts with a message, so that
// libFuzzer keeps the input that broke a property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktr::fuzz {

// The input, consumed from the front. Reads past the end give zeros and
// empty strings, so every input, however short, is a valid case.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte();
  uint16_t u16le();
  uint32_t u32le();
  uint64_t u64le();
  // Bytes up to the next line feed (not included; the line feed is consumed)
  // or the end, cut to at most max bytes.
  std::string line(size_t max);
  // The same, as a C string sees it: cut at its first NUL.
  std::string c_line(size_t max);
  // Up to n bytes.
  std::string bytes(size_t n);
  // Everything left.
  std::string rest();
  size_t left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Aborts with what when ok is false.
void check(bool ok, const char* what);
// The same, with the text shown beside what (escaped).
void check(bool ok, const char* what, std::string_view detail);

// A scratch folder for the life of the process, removed at exit.
const std::string& scratch_dir();
std::string scratch_file(const std::string& name);

// Whole files; content may hold any byte.
bool put_file(const std::string& path, std::string_view content);
bool get_file(const std::string& path, std::string* content);
bool exists(const std::string& path);
// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> list_dir(const std::string& path);
// Removes every entry of a folder (not recursive).
void empty_dir(const std::string& path);

// Lines split as a line-oriented reader sees them: at each line feed (not
// kept); a last line without one counts, an empty rest after the last line
// feed does not.
std::vector<std::string_view> split_lines(std::string_view content);

}  // namespace ktr::fuzz

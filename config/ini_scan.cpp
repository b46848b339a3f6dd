/*
 * Scans an INI stream forward, piece by piece, for one value, the keys of a section or the names
 * of the sections. Value and key scans first let find_section() move the stream past the header,
 * then draw key lines from next_key_line() until the section ends. The caller's line buffer is
 * shared by these steps, and nothing rewinds the stream, so a second scan needs it repositioned
 * first.
 */
#include "config/ini_scan.h"

#include <cstring>

#include <ktrbas/ini/reader.h>

#include "config/ini_format.h"
#include "config/ini_section_header.h"

namespace ktr::ini {

// A malformed header ends the search even when it belongs to another section. Names are compared
// byte for byte, and the first match wins.
s32 find_section(FILE* stream, std::string_view section, LineBuffer& line) {
  for (;;) {
    switch (line.read(stream)) {
      case LineRead::kEnd: return KTR_INI_SECTION_NOT_FOUND;
      case LineRead::kError: return KTR_INI_BAD_SECTION;
      case LineRead::kLine: break;
    }
    SectionHeader header = parse_section_header(line.text());
    if (header.kind == HeaderKind::kMalformed) return KTR_INI_BAD_SECTION;
    if (header.names(section)) return KTR_SUCCESS;
  }
}

// The views in out point into line's buffer and last only until its next read. A header that ends
// the section has been consumed, so the stream then stands after it.
KeyLineRead next_key_line(FILE* stream, LineBuffer& line, KeyLine& out) {
  for (;;) {
    switch (line.read(stream)) {
      case LineRead::kEnd: return KeyLineRead::kSectionEnd;
      case LineRead::kError: return KeyLineRead::kError;
      case LineRead::kLine: break;
    }
    const char* text = line.text();
    // Tested before blanks are skipped: a comment sign counts only as the first byte.
    if (is_comment_start(text[0])) continue;
    const char* start = skip_blanks(text);
    if (*start == '[') return KeyLineRead::kSectionEnd;
    const char* equals = std::strchr(start, '=');
    if (equals == nullptr) continue;
    const char* value = equals + 1;
    size_t valueLength = std::strlen(value);
    // Only the line feed is dropped; blanks around "=" stay. The line "a = 1" gives the key "a "
    // and the value " 1".
    if (valueLength != 0 && value[valueLength - 1] == '\n') --valueLength;
    out.key = std::string_view(start, static_cast<size_t>(equals - start));
    out.value = std::string_view(value, valueLength);
    return KeyLineRead::kKey;
  }
}

s32 scan_value(FILE* stream, std::string_view section, std::string_view key, char* buffer, u32* size,
               LineBuffer& line) {
  s32 status = find_section(stream, section, line);
  if (status != KTR_SUCCESS) return status;
  KeyLine entry;
  for (;;) {
    switch (next_key_line(stream, line, entry)) {
      case KeyLineRead::kSectionEnd: return KTR_INI_KEY_NOT_FOUND;
      case KeyLineRead::kError: return KTR_INI_BAD_SECTION;
      case KeyLineRead::kKey: break;
    }
    if (entry.key != key) continue;
    u32 needed = static_cast<u32>(entry.value.size()) + 1;
    // A null buffer asks for the size alone. "Port=8080" needs 5 bytes: with *size 4 nothing is
    // copied and *size becomes 5.
    if (buffer == nullptr || needed > *size) {
      *size = needed;
      return KTR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, entry.value.data(), entry.value.size());
    buffer[entry.value.size()] = '\0';
    *size = needed;
    return KTR_SUCCESS;
  }
}

namespace {

// Collects names into a list (each name and its NUL, one more NUL at the
// end) while they fit, and counts the size the whole list needs.
class NameList {
 public:
  // Needs a capacity of at least 2, which the scans check first, for the two NULs of an empty
  // list.
  NameList(char* buffer, u32 capacity) : buffer_(buffer), capacity_(capacity) {
    buffer_[0] = '\0';
    buffer_[1] = '\0';
  }

  void add(std::string_view name) {
    ++count_;
    // Added in 64 bits and held at the u32 maximum, so that a huge list cannot wrap round to a
    // small size.
    u64 total = total_ + name.size() + 1;
    total_ = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(total);
    if (!fits_) return;
    // While names fit, used_ is total_ - 1, so the closing NUL stays within capacity. With
    // capacity 6, "ab" makes total_ 4 and is listed; "cd" makes it 7 and is left out, but 7 is
    // still reported.
    if (total_ > capacity_) {
      fits_ = false;
      return;
    }
    // used_ is the offset of the closing NUL of what is listed so far.
    std::memcpy(buffer_ + used_, name.data(), name.size());
    used_ += static_cast<u32>(name.size());
    buffer_[used_++] = '\0';
    buffer_[used_] = '\0';
  }

  u32 count() const { return count_; }
  u32 total() const { return total_; }
  s32 status() const { return fits_ ? KTR_SUCCESS : KTR_BUFFER_TOO_SMALL; }

 private:
  char* buffer_;
  u32 capacity_;
  u32 used_ = 0;
  // Starts at 1 for the list's closing NUL.
  u32 total_ = 1;
  u32 count_ = 0;
  bool fits_ = true;
};

}  // namespace

s32 scan_keys(FILE* stream, std::string_view section, char* buffer, u32* size, LineBuffer& line) {
  if (*size < 2) return KTR_INVALID_PARAMETER;
  NameList list(buffer, *size);
  s32 status = find_section(stream, section, line);
  if (status != KTR_SUCCESS) return status;
  KeyLine entry;
  for (;;) {
    KeyLineRead read = next_key_line(stream, line, entry);
    if (read == KeyLineRead::kError) return KTR_INI_BAD_SECTION;
    if (read == KeyLineRead::kSectionEnd) break;
    list.add(entry.key);
  }
  if (list.count() == 0) return KTR_INI_KEY_NOT_FOUND;
  *size = list.total();
  return list.status();
}

// A malformed header fails the whole listing, even after good ones. A name that occurs twice is
// listed twice.
s32 scan_sections(FILE* stream, char* buffer, u32* size, LineBuffer& line) {
  if (*size < 2) return KTR_INVALID_PARAMETER;
  NameList list(buffer, *size);
  for (;;) {
    LineRead read = line.read(stream);
    if (read == LineRead::kError) return KTR_INI_BAD_SECTION;
    if (read == LineRead::kEnd) break;
    SectionHeader header = parse_section_header(line.text());
    if (header.kind == HeaderKind::kMalformed) return KTR_INI_BAD_SECTION;
    if (header.is_good()) list.add(header.name);
  }
  if (list.count() == 0) return KTR_INI_SECTION_NOT_FOUND;
  *size = list.total();
  return list.status();
}

}  // namespace ktr::ini

using ktr::ini::LineBuffer;

extern "C" {

// buffer may be null here to ask for the size, unlike in the two list functions, whose NameList
// writes to it at once.
s32 GetValue(const astring* section, const astring* key, astring* buffer, u32* size, FILE* stream) {
  if (section == nullptr || key == nullptr || size == nullptr || stream == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_FAILED;
  return ktr::ini::scan_value(stream, section, key, buffer, size, line);
}

s32 GetAllKeys(const astring* section, astring* buffer, u32* size, FILE* stream) {
  if (section == nullptr || buffer == nullptr || size == nullptr || stream == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_FAILED;
  return ktr::ini::scan_keys(stream, section, buffer, size, line);
}

s32 GetAllSections(astring* buffer, u32* size, FILE* stream) {
  if (buffer == nullptr || size == nullptr || stream == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_FAILED;
  return ktr::ini::scan_sections(stream, buffer, size, line);
}

}  // extern "C"

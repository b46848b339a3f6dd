#include "config/ini_update_steps.h"

#include <cstring>

#include <ktrbas/ini/writer.h>

#include "config/ini_format.h"
#include "config/ini_section_header.h"
#include "support/heap_block.h"

namespace ktr::ini {

namespace {

bool is_line_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The writer's key of a line: from the first non-blank byte up to the first
// "=", line feed or the end of the text.
std::string_view writer_key(const char* text) {
  const char* start = skip_blanks(text);
  size_t length = std::strcspn(start, "=\n");
  return std::string_view(start, length);
}

bool write_bytes(FILE* output, const char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, output) == count;
}

// True when the byte before position is a line feed, or there is none; the
// stream is left at position.
bool line_ends_before(FILE* input, off_t position, bool& ends) {
  ends = true;
  if (position == 0) return true;
  if (::fseeko(input, position - 1, SEEK_SET) != 0) return false;
  int c = std::getc(input);
  ends = c == '\n' || c == EOF;
  return ::fseeko(input, position, SEEK_SET) == 0;
}

s32 copy_rest(FILE* input, FILE* output, LineBuffer& line) {
  for (;;) {
    switch (line.read(input)) {
      case LineRead::kEnd: return KTR_SUCCESS;
      case LineRead::kError: return KTR_INI_BAD_SECTION;
      case LineRead::kLine: break;
    }
    if (!write_line(line, output)) return KTR_WRITE_FAILED;
  }
}

}  // namespace

s32 copy_to_section(FILE* input, FILE* output, std::string_view section, bool inclusive, LineBuffer& line) {
  for (;;) {
    switch (line.read(input)) {
      case LineRead::kEnd: return KTR_INI_SECTION_NOT_FOUND;
      case LineRead::kError: return KTR_INI_BAD_SECTION;
      case LineRead::kLine: break;
    }
    SectionHeader header = parse_section_header(line.text());
    if (header.names(section)) {
      if (inclusive && !write_line(line, output)) return KTR_WRITE_FAILED;
      return KTR_SUCCESS;
    }
    if (!write_line(line, output)) return KTR_WRITE_FAILED;
    if (header.kind == HeaderKind::kMalformed) return KTR_INI_BAD_SECTION;
  }
}

s32 update_key(FILE* input, FILE* output, std::string_view key, const char* value, LineBuffer& line) {
  // Blank and comment lines are held back until a key line follows them, so
  // that a new key lands after the section's last key line and not after the
  // blank lines and comments that open the next section.
  // Positions are counted from the bytes read rather than asked of the
  // stream, which would cost a system call per line.
  off_t position = ::ftello(input);
  if (position < 0) return KTR_SEEK_FAILED;
  off_t holdStart = position;
  off_t holdEnd = holdStart;
  bool held = false;
  bool replacing = false;
  for (;;) {
    LineRead read = line.read(input);
    if (read == LineRead::kError) return KTR_INI_BAD_SECTION;
    if (read == LineRead::kEnd) {
      if (::fseeko(input, holdStart, SEEK_SET) != 0) return KTR_SEEK_FAILED;
      break;
    }
    position += line.length();
    const char* first = line.text();
    while (is_line_space(*first)) ++first;
    if (*first == '\0' || is_comment_start(*first)) {
      holdEnd = position;
      held = true;
      continue;
    }
    if (*first == '[') {
      if (::fseeko(input, holdStart, SEEK_SET) != 0) return KTR_SEEK_FAILED;
      break;
    }
    if (held) {
      s32 status = copy_range(input, output, holdStart, holdEnd);
      if (status != KTR_SUCCESS) return status;
      held = false;
    }
    if (writer_key(line.text()) == key) {
      replacing = true;
      break;
    }
    if (!write_line(line, output)) return KTR_WRITE_FAILED;
    holdStart = position;
  }

  if (value != nullptr) {
    // A new line after a last line without line feed would be glued onto it.
    bool ends = true;
    if (!replacing && !line_ends_before(input, holdStart, ends)) return KTR_SEEK_FAILED;
    if (!ends && !write_bytes(output, "\n", 1)) return KTR_WRITE_FAILED;
    if (std::fprintf(output, "%.*s=%s\n", static_cast<int>(key.size()), key.data(), value) < 0) {
      return KTR_WRITE_FAILED;
    }
  }
  return copy_rest(input, output, line);
}

s32 copy_after_section(FILE* input, FILE* output, LineBuffer& line) {
  // What follows the deleted section starts at the next header, or at a
  // comment in column 1 that leads into it.
  for (;;) {
    switch (line.read(input)) {
      case LineRead::kEnd: return KTR_SUCCESS;
      case LineRead::kError: return KTR_INI_BAD_SECTION;
      case LineRead::kLine: break;
    }
    const char* text = line.text();
    if (text[0] == '#' || *skip_blanks(text) == '[') break;
  }
  if (!write_line(line, output)) return KTR_WRITE_FAILED;
  return copy_rest(input, output, line);
}

s32 copy_range(FILE* input, FILE* output, off_t from, off_t to) {
  off_t here = ::ftello(input);
  if (here < 0) return KTR_FAILED;
  if (here < to || from > to || from < 0) return KTR_BAD_ARGUMENT;
  off_t count = to - from;
  if (count == 0) return KTR_SUCCESS;
  if (count > 0x7FFFFFFF) return KTR_OUT_OF_MEMORY;
  HeapBlock<char> bytes;
  if (!bytes.allocate(static_cast<u32>(count))) return KTR_OUT_OF_MEMORY;
  size_t n = static_cast<size_t>(count);
  if (::fseeko(input, from, SEEK_SET) != 0) return KTR_FAILED;
  bool copied = std::fread(bytes.get(), 1, n, input) == n && write_bytes(output, bytes.get(), n);
  if (::fseeko(input, here, SEEK_SET) != 0 || !copied) return KTR_FAILED;
  return KTR_SUCCESS;
}

}  // namespace ktr::ini

using ktr::ini::LineBuffer;

extern "C" {

s32 FindSectionInclusive(const astring* section, FILE* input, FILE* output, booln inclusive) {
  if (section == nullptr || input == nullptr || output == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_FAILED;
  return ktr::ini::copy_to_section(input, output, section, inclusive == TRUE, line);
}

s32 FindSection(const astring* section, FILE* input, FILE* output) {
  return FindSectionInclusive(section, input, output, TRUE);
}

s32 FindKeyUpdateValue(const astring* key, const astring* value, FILE* input, FILE* output) {
  if (key == nullptr || input == nullptr || output == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_OUT_OF_MEMORY;
  return ktr::ini::update_key(input, output, key, value, line);
}

s32 FindNextSectionAndDump(FILE* input, FILE* output) {
  if (input == nullptr || output == nullptr) return KTR_INVALID_PARAMETER;
  LineBuffer line;
  if (!line.allocate()) return KTR_OUT_OF_MEMORY;
  return ktr::ini::copy_after_section(input, output, line);
}

s32 RewindReadThenWrite(FILE* input, FILE* output, long from, long to) {
  if (input == nullptr || output == nullptr) return KTR_BAD_ARGUMENT;
  return ktr::ini::copy_range(input, output, from, to);
}

}  // extern "C"

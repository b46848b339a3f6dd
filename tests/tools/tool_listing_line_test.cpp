// The structure listing's hand-made line against the printf format it
// stands for, at the widths' edges.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

extern "C" {
#include "ktrbasctl/listing_line.h"
}

namespace {

// Writes one line through put_listing_line into a memory stream. text and bytes are settled once
// the stream is closed, so fclose comes before the copy into result, and the buffer is the
// caller's to free.
std::string written(unsigned handle, unsigned type, unsigned length, unsigned size, const std::string& name) {
  char* text = nullptr;
  size_t bytes = 0;
  FILE* out = open_memstream(&text, &bytes);
  put_listing_line(out, handle, type, length, size, name.c_str());
  std::fclose(out);
  std::string result(text, bytes);
  free(text);
  return result;
}

// snprintf returns the full length even when it cuts the text, so a line must stay below 512 bytes
// for n to fit the array. The longest case has a 300-character name: 28 bytes before it and the
// newline make 329.
std::string printed(unsigned handle, unsigned type, unsigned length, unsigned size, const std::string& name) {
  char line[512];
  int n = std::snprintf(line, sizeof line, "0x%04X  %4u  %6u  %4u  %s\n", handle, type, length, size, name.c_str());
  return std::string(line, static_cast<size_t>(n));
}

TEST(Tool_parsers, ListingLineIsWhatItsFormatPrints) {
  struct Case {
    unsigned handle, type, length, size;
    std::string name;
  } cases[] = {
      {0, 0, 0, 0, ""},
      {0x1, 9, 9, 9, "BIOS Information"},
      {0xA, 10, 10, 10, "System"},
      {0xABC, 127, 99999, 9999, "End of Table"},
      {0xFFFF, 255, 255, 10000, "OEM-specific"},
      {0xFEFF, 4, 1000000, 65535, std::string(95, 'n')},  // wider than every width
      {0x12345, UINT_MAX, UINT_MAX, UINT_MAX, std::string(96, 'm')},
      {0x2, 1, 27, 90, std::string(300, 'x')},  // a name too long for the line buffer
  };
  // The widths are minimums: handle 0x12345 must keep its five digits.
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.handle, c.type, c.length, c.size, c.name), printed(c.handle, c.type, c.length, c.size, c.name))
        << c.handle << " " << c.name.size();
  }
}

}  // namespace

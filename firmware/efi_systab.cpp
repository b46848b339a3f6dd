// The EFI system table as the kernel shows it: lines of "NAME=value".
#include "firmware/efi_systab.h"

#include "support/host_line_reader.h"

namespace ktr::fw {

namespace {

constexpr const char* kSystabFiles[] = {"/sys/firmware/efi/systab", "/proc/efi/systab"};
constexpr std::string_view kSmbiosName = "SMBIOS";
// 255 characters a line and the terminator; the rest of a longer line is
// skipped.
constexpr size_t kLineCapacity = 256;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

u32 parse_automatic_base(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  unsigned base = 10;
  if (i < text.size() && text[i] == '0') {
    base = 8;
    // "0x" counts as a prefix only when a hexadecimal digit follows.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digit_value(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    }
  }
  u64 value = 0;
  for (; i < text.size(); ++i) {
    int digit = digit_value(text[i]);
    if (digit >= static_cast<int>(base)) break;
    value = value * base + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<u32>(value);
}

std::optional<u32> efi_smbios_address(u32 fallback) {
  for (const char* path : kSystabFiles) {
    HostLineReader reader(path);
    if (!reader.is_open()) continue;
    u32 address = fallback;
    char line[kLineCapacity];
    while (reader.next(line, sizeof line)) {
      std::string_view text(line);
      size_t equals = text.find('=');
      if (equals == std::string_view::npos || text.substr(0, equals) != kSmbiosName) continue;
      address = parse_automatic_base(text.substr(equals + 1));
    }
    return address;
  }
  return std::nullopt;
}

}  // namespace ktr::fw

// The EFI system table as the kernel shows it: lines of "NAME=value".
#include "firmware/efi_systab.h"

#include <cerrno>

#include "support/host_line_reader.h"

namespace ktr::fw {

namespace {

constexpr const char* kSystabFiles[] = {"/sys/firmware/efi/systab", "/proc/efi/systab"};
constexpr std::string_view kSmbiosName = "SMBIOS";
constexpr std::string_view kSmbios3Name = "SMBIOS3";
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

u64 parse_automatic_base64(std::string_view text) {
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
  constexpr u64 kAllOnes = ~u64{0};
  for (; i < text.size(); ++i) {
    int digit = digit_value(text[i]);
    if (digit >= static_cast<int>(base)) break;
    if (value > (kAllOnes - static_cast<unsigned>(digit)) / base) return kAllOnes;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

u32 parse_automatic_base(std::string_view text) {
  u64 value = parse_automatic_base64(text);
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(value);
}

EfiSystab read_efi_systab() {
  EfiSystab systab;
  for (const char* path : kSystabFiles) {
    HostLineReader reader(path);
    if (!reader.is_open()) {
      systab.openError = errno;
      continue;
    }
    systab.opened = true;
    systab.openError = 0;
    char line[kLineCapacity];
    while (reader.next(line, sizeof line)) {
      std::string_view text(line);
      size_t equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      std::string_view name = text.substr(0, equals);
      if (name == kSmbiosName) {
        systab.smbios = parse_automatic_base(text.substr(equals + 1));
      } else if (name == kSmbios3Name) {
        systab.smbios3 = parse_automatic_base64(text.substr(equals + 1));
      }
    }
    return systab;
  }
  return systab;
}

std::optional<u32> efi_smbios_address(u32 fallback) {
  EfiSystab systab = read_efi_systab();
  if (!systab.opened) return std::nullopt;
  return systab.smbios.value_or(fallback);
}

}  // namespace ktr::fw

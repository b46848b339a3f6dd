/*
 * Finds one string by walking the NUL-terminated strings that follow a structure's formatted area,
 * with each read checked against the structure's size.
 */
#include "firmware/structure_strings.h"

#include <cstring>

#include "firmware/firmware_layouts.h"

namespace ktr::fw {

std::optional<std::string_view> structure_string(FirmwareBytes structure, u8 number) {
  if (number == 0 || !structure.holds(smbios::kLength, 1)) return std::nullopt;
  size_t at = structure.byte(smbios::kLength);
  // number is a u8, so n reaches it, or the strings run out, before n can wrap past 255.
  for (u8 n = 1;; ++n) {
    // An empty string ends the set.
    if (!structure.holds(at, 1) || structure.byte(at) == 0) return std::nullopt;
    const void* nul = std::memchr(structure.data() + at, 0, structure.size() - at);
    if (nul == nullptr) return std::nullopt;
    size_t length = static_cast<size_t>(static_cast<const u8*>(nul) - (structure.data() + at));
    if (n == number) return std::string_view(reinterpret_cast<const char*>(structure.data() + at), length);
    at += length + 1;
  }
}

}  // namespace ktr::fw

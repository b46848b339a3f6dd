/*
 * Turns a string number stored in a structure into a text view, by checking that the number lies
 * in the formatted area, letting SMBIOSFindString locate the start, and then looking for the
 * terminator. The view points into the structure's own bytes and lives no longer than they do.
 */
#include "firmware/smbios_string_text.h"

#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/smbios_window.h"

namespace ktr::fw {

bool numbered_string(const u8* structure, u16 size, u32 numberOffset, std::string_view& text) {
  if (size < kStructHeaderSize || numberOffset >= structure[kStructLength] || numberOffset >= size) return false;
  const astring* found = SMBIOSFindString(structure[numberOffset], &size, structure);
  if (found == nullptr) return false;
  auto start = static_cast<u32>(reinterpret_cast<const u8*>(found) - structure);
  const void* end = std::memchr(found, 0, size - start);
  if (end == nullptr) return false;
  text = std::string_view(found, static_cast<size_t>(static_cast<const char*>(end) - found));
  return true;
}

}  // namespace ktr::fw

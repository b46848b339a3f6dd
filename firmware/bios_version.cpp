// GetBIOSVersion: the version text from the BIOS information structure, or,
// on machines without an SMBIOS table, from the BIOS area.
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/smbios.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "firmware/bios_area.h"
#include "firmware/firmware_records.h"
#include "firmware/smbios_string_text.h"
#include "firmware/smbios_window.h"
#include "support/heap_block.h"

namespace ktr::fw {
namespace {

constexpr u32 kLongestVersion = BIOS_VERSION_BUFFER_SIZE - 1;

// Systems without SMBIOS that keep a three-character version at a fixed place.
constexpr u8 kFixedPlaceSystemId = 0x6E;
constexpr u32 kFixedPlaceAddress = 0xE8042;
constexpr u32 kFixedPlaceLength = 3;

// The version follows one of these signatures in the BIOS area.
constexpr std::string_view kVersionSignatures[] = {"BIOS Version ", "BIOS PLUS Version "};
constexpr u32 kAreaTextBytes = 64;
constexpr u8 kLowestTextChar = 0x20;
constexpr u8 kHighestTextChar = 0x7A;

// The BIOS information structure and its version string number.
constexpr u8 kBiosInformationType = 0;
constexpr u32 kVersionStringField = 5;

// Systems whose SMBIOS version string carries the version as its fourth
// dot-separated field.
constexpr u8 kDottedVersionSystemIds[] = {0xE0, 0xCA, 0xED};
constexpr u32 kDotScanLimit = 256;
constexpr u32 kVersionDot = 3;

void store(astring* buffer, std::string_view text) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
}

s32 version_from_bios_area(astring* buffer) {
  if (cached_system_id_byte() == kFixedPlaceSystemId) {
    HeapRequest request;
    if (read_physical(kFixedPlaceAddress, kFixedPlaceLength, request) == 0) {
      store(buffer, std::string_view(reinterpret_cast<const char*>(request.data()), kFixedPlaceLength));
      return 0;
    }
  }
  u32 found = 0;
  bool located = false;
  for (std::string_view signature : kVersionSignatures) {
    if (FindBIOSSig(reinterpret_cast<const u8*>(signature.data()), static_cast<u32>(signature.size()), &found) == 0) {
      found += static_cast<u32>(signature.size());
      located = true;
      break;
    }
  }
  if (!located) return -1;
  HeapRequest request;
  if (read_physical(found, kAreaTextBytes, request) != 0) return -1;
  u32 length = 0;
  while (length < kLongestVersion && request.data()[length] >= kLowestTextChar &&
         request.data()[length] <= kHighestTextChar) {
    ++length;
  }
  store(buffer, std::string_view(reinterpret_cast<const char*>(request.data()), length));
  return 0;
}

// The field after the third dot among the dots ahead of the first space,
// up to a fourth one; the whole text with fewer such dots.
std::string_view dotted_version(std::string_view text) {
  u32 dots = 0;
  size_t start = 0;
  size_t scan = std::min<size_t>(text.size(), kDotScanLimit);
  for (size_t i = 0; i < scan && text[i] != ' '; ++i) {
    if (text[i] != '.') continue;
    ++dots;
    if (dots == kVersionDot) {
      start = i + 1;
    } else if (dots == kVersionDot + 1) {
      return text.substr(start, i - start);
    }
  }
  return dots >= kVersionDot ? text.substr(start) : text;
}

bool uses_dotted_version(u8 systemId) {
  return std::find(std::begin(kDottedVersionSystemIds), std::end(kDottedVersionSystemIds), systemId) !=
         std::end(kDottedVersionSystemIds);
}

s32 version_from_smbios(astring* buffer, const SmbiosTable& table) {
  HeapBlock<u8> structure;
  if (!structure.allocate(table.largestStructure)) return -1;
  u16 size = table.largestStructure;
  if (SMBIOSGetStruct(&size, structure.get(), SMBIOS_SELECT_BY_TYPE, kBiosInformationType, 0, 0) != 0) return -1;
  // The string number must lie in the formatted area; a shorter structure has none.
  if (structure[kStructLength] <= kVersionStringField) return -1;
  if (structure[kVersionStringField] == 0) return -1;
  std::string_view text;
  bool found = structure_string(structure.get(), size, kVersionStringField, text);
  if (!uses_dotted_version(cached_system_id_byte())) {
    if (found) store(buffer, text.substr(0, kLongestVersion));
    return 0;
  }
  if (!found) return -1;
  std::string_view version = dotted_version(text);
  if (version.size() > kLongestVersion) return -1;
  store(buffer, version);
  buffer[kLongestVersion] = '\0';
  return 0;
}

}  // namespace
}  // namespace ktr::fw

extern "C" {

s32 GetBIOSVersion(astring* buffer) {
  if (buffer == nullptr) return -1;
  ktr::fw::SmbiosTable table = ktr::fw::cached_smbios_table();
  if (!table.present) return ktr::fw::version_from_bios_area(buffer);
  return ktr::fw::version_from_smbios(buffer, table);
}

}  // extern "C"

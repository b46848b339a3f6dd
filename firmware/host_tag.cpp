// HostTagControl: the service tag and the asset tag, kept in a fixed CMOS
// area on the older systems and behind CMOS tokens or SMBIOS strings on the
// others.
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/smbios.h>

#include <algorithm>
#include <string_view>

#include "device/cmos_read_failures.h"
#include "firmware/cmos_command.h"
#include "firmware/cmos_token.h"
#include "firmware/firmware_records.h"
#include "firmware/smbios_string_text.h"
#include "support/heap_block.h"

namespace {

using namespace ktr::fw;

// The fixed layout of the older systems.
constexpr u16 kLegacyIndexPort = 0x78;
constexpr u16 kLegacyDataPort = 0x79;
constexpr u8 kLegacyServiceTagOffset = 1;
constexpr u32 kLegacyServiceTagLength = 6;
constexpr u8 kLegacyAssetTagOffset = 7;
constexpr u32 kLegacyAssetTagLength = 65;

constexpr u16 kServiceTagToken = 0xC003;
constexpr u16 kAssetTagToken = 0xC000;

// The caller's buffer holds 66 bytes; no result is allowed to grow past it.
constexpr u32 kCallerBufferSize = HOST_TAG_BUFFER_SIZE;
constexpr u32 kLongestText = kCallerBufferSize - 1;

constexpr u16 kSerialFromSystemInfo = 0x0518;
constexpr u8 kSystemInfoType = 1;
constexpr u8 kBaseBoardType = 2;
constexpr u8 kEnclosureType = 3;
constexpr u32 kSerialNumberString = 7;
constexpr u32 kAssetTagString = 8;

constexpr u32 kServiceTagCharacters = 7;
constexpr u32 kAssetTagCharacters = 64;
constexpr u32 kFirstSpacePosition = 5;
constexpr u32 kLastSpacePosition = 65;

bool legacy_layout() {
  switch (cached_system_id_byte()) {
    case 0x65:
    case 0x6C:
    case 0x72:
    case 0x78: return true;
    default: return false;
  }
}

bool serial_cut_at_space() {
  switch (cached_system_id_byte()) {
    case 0xE0:
    case 0xCA:
    case 0xED: return true;
    default: return false;
  }
}

// A CMOS request reports success for a byte whose port accesses failed (on
// a kernel that refuses "/dev/port" and iopl, every one): that byte reads as
// 0xFF and is no part of the tag, so the read fails there as a failed
// request does.
s32 read_cmos_text(u16 indexPort, u16 dataPort, u8 first, u32 count, u8* out) {
  for (u32 i = 0; i < count; ++i) {
    const u32 failuresBefore = ktr::cmos_read_failures();
    if (cmos_read(indexPort, dataPort, static_cast<u8>(first + i), out[i]) != 0) return -1;
    if (ktr::cmos_read_failures() != failuresBefore) return -1;
  }
  return 0;
}

s32 write_cmos_text(u16 indexPort, u16 dataPort, u8 first, u32 count, const u8* bytes) {
  for (u32 i = 0; i < count; ++i) {
    if (cmos_write(indexPort, dataPort, static_cast<u8>(first + i), bytes[i]) != 0) return -1;
  }
  return 0;
}

// A tag token: its entry's CMOS index is the text's first offset and its
// third byte the text length minus 1. A text longer than the caller's buffer
// can take is refused.
struct TagToken {
  CmosToken token;
  u32 length;
};

bool find_tag_token(u16 id, TagToken& tag) {
  if (find_cmos_token(id, tag.token) != 0) return false;
  tag.length = u32{tag.token.orValue} + 1;
  return tag.length <= kLongestText;
}

u8 byte_sum(std::string_view text) {
  u8 sum = 0;
  for (char c : text) sum = static_cast<u8>(sum + static_cast<u8>(c));
  return sum;
}

// The text, its 8-bit sum and a NUL.
void put_with_sum(u8* buffer, std::string_view text) {
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = byte_sum(text);
  buffer[text.size() + 1] = 0;
}

// The first structure of a type, fetched into a buffer of the table's
// largest structure size.
class FirstStructure {
 public:
  bool allocate(const SmbiosTable& table) {
    capacity_ = table.largestStructure;
    return buffer_.allocate(capacity_);
  }
  // A string of the first structure of the type; false when the structure or
  // the string is missing.
  bool string(u8 type, u32 numberOffset, std::string_view& text) {
    u16 size = capacity_;
    if (SMBIOSGetStruct(&size, buffer_.get(), SMBIOS_SELECT_BY_TYPE, type, 0, 0) != 0) return false;
    return numbered_string(buffer_.get(), size, numberOffset, text);
  }

 private:
  ktr::HeapBlock<u8> buffer_;
  u16 capacity_ = 0;
};

s32 read_service_tag(u8* buffer) {
  if (legacy_layout()) {
    if (read_cmos_text(kLegacyIndexPort, kLegacyDataPort, kLegacyServiceTagOffset, kLegacyServiceTagLength, buffer) != 0) {
      return -1;
    }
    buffer[kLegacyServiceTagLength] = 0;
    return DeccodeServiceTag(buffer, kLegacyServiceTagLength);
  }
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  FirstStructure structure;
  if (!structure.allocate(table)) return -1;
  std::string_view serial;
  if (cached_two_byte_system_id() == kSerialFromSystemInfo) {
    if (!structure.string(kSystemInfoType, kSerialNumberString, serial)) return -1;
  } else {
    TagToken tag;
    if (find_tag_token(kServiceTagToken, tag)) {
      if (read_cmos_text(tag.token.indexPort, tag.token.dataPort, tag.token.cmosIndex, tag.length, buffer) != 0) {
        return -1;
      }
      buffer[tag.length] = 0;
      return DeccodeServiceTag(buffer, tag.length);
    }
    if (!structure.string(kSystemInfoType, kSerialNumberString, serial) &&
        !structure.string(kEnclosureType, kSerialNumberString, serial)) {
      return -1;
    }
    if (serial_cut_at_space()) {
      // The tag is the text before the first space; with the checksum and the
      // NUL it must fit the caller's buffer, as must a text without a space.
      u32 last = std::min<u32>(kLastSpacePosition, kCallerBufferSize - 2);
      for (u32 p = kFirstSpacePosition; p <= last && p < serial.size(); ++p) {
        if (serial[p] == ' ') {
          put_with_sum(buffer, serial.substr(0, p));
          return 0;
        }
      }
      std::string_view whole = serial.substr(0, kLongestText);
      std::copy(whole.begin(), whole.end(), buffer);
      buffer[whole.size()] = 0;
      return 0;
    }
  }
  std::string_view tag = serial.substr(0, kServiceTagCharacters);
  put_with_sum(buffer, tag);
  return DeccodeServiceTag(buffer, static_cast<u32>(tag.size() + 1));
}

s32 read_asset_tag(u8* buffer) {
  if (legacy_layout()) {
    if (read_cmos_text(kLegacyIndexPort, kLegacyDataPort, kLegacyAssetTagOffset, kLegacyAssetTagLength, buffer) != 0) {
      return -1;
    }
    buffer[kLegacyAssetTagLength] = 0;
    return 0;
  }
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  TagToken tag;
  if (find_tag_token(kAssetTagToken, tag)) {
    if (read_cmos_text(tag.token.indexPort, tag.token.dataPort, tag.token.cmosIndex, tag.length, buffer) != 0) {
      return -1;
    }
    buffer[tag.length] = 0;
    return 0;
  }
  FirstStructure structure;
  if (!structure.allocate(table)) return -1;
  std::string_view asset;
  bool enclosure = structure.string(kEnclosureType, kAssetTagString, asset) &&
                   ValidHostTagString(reinterpret_cast<const u8*>(asset.data())) == TRUE;
  if (!enclosure && !structure.string(kBaseBoardType, kAssetTagString, asset)) return -1;
  put_with_sum(buffer, asset.substr(0, kAssetTagCharacters));
  return 0;
}

s32 write_tag(const u8* buffer, u8 legacyOffset, u32 legacyLength, u16 tokenId) {
  if (legacy_layout()) {
    return write_cmos_text(kLegacyIndexPort, kLegacyDataPort, legacyOffset, legacyLength, buffer) == 0 ? 0 : -1;
  }
  if (!cached_smbios_table().present) return KTR_NOT_PRESENT;
  TagToken tag;
  if (!find_tag_token(tokenId, tag)) return -1;
  if (write_cmos_text(tag.token.indexPort, tag.token.dataPort, tag.token.cmosIndex, tag.length, buffer) != 0) return -1;
  tag.token.update_checksum();
  return 0;
}

}  // namespace

extern "C" {

s32 HostTagControl(u32 operation, u8* buffer) {
  if (operation > HOST_TAG_DECODE_SERVICE_TAG) return KTR_NOT_SUPPORTED;
  if (buffer == nullptr) return -1;
  switch (operation) {
    case HOST_TAG_READ_SERVICE_TAG: return read_service_tag(buffer);
    case HOST_TAG_WRITE_SERVICE_TAG:
      return write_tag(buffer, kLegacyServiceTagOffset, kLegacyServiceTagLength, kServiceTagToken);
    case HOST_TAG_READ_ASSET_TAG: return read_asset_tag(buffer);
    case HOST_TAG_WRITE_ASSET_TAG: return write_tag(buffer, kLegacyAssetTagOffset, kLegacyAssetTagLength, kAssetTagToken);
    default: return DeccodeServiceTag(buffer, kLegacyServiceTagLength);
  }
}

}  // extern "C"

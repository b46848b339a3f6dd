// SMBIOS entry points: the 2.x check, the 3.x check and its conversion to
// the 2.x layout, and the fields the table information takes from them.
#include "firmware/entry_point_check.h"

#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_bytes.h"
#include "firmware/firmware_layouts.h"

namespace ktr::fw {

namespace {

// Stores the low byte first whatever the host's byte order or the field's alignment: 0x1234
// becomes 0x34, 0x12.
void store16(u8* p, size_t offset, u16 value) {
  p[offset] = static_cast<u8>(value);
  p[offset + 1] = static_cast<u8>(value >> 8);
}

void store32(u8* p, size_t offset, u32 value) {
  store16(p, offset, static_cast<u16>(value));
  store16(p, offset + 2, static_cast<u16>(value >> 16));
}

// The length byte must itself be held before it is read, and the range it claims must be held
// before it is summed. Both the whole entry point and its intermediate part have to sum to 0
// modulo 256.
bool verify_32bit(FirmwareBytes ep) {
  if (!ep.holds(ep32::kLength, 1)) return false;
  u8 length = ep.byte(ep32::kLength);
  if (length < ep32::kMinLength || !ep.holds(0, length)) return false;
  return sum8(ep.first(length)) == 0 && sum8(ep.from(ep32::kIntermediate).first(ep32::kIntermediateLength)) == 0;
}

bool verify_64bit(FirmwareBytes ep) {
  if (!ep.holds(ep64::kLength, 1)) return false;
  u8 length = ep.byte(ep64::kLength);
  return length >= ep64::kMinLength && ep.holds(0, length) && sum8(ep.first(length)) == 0;
}

}  // namespace

// The 2.x form needs both of its anchors and is left unchanged. A valid 3.x form is rewritten in
// place, so on success callers can read the 2.x field offsets in either case.
bool verify_entry_point(u8* entryPoint, size_t held, size_t room) {
  FirmwareBytes ep(entryPoint, held);
  if (ep.text_at(0, ep32::kAnchor) && ep.text_at(ep32::kIntermediate, ep32::kIntermediateAnchor)) {
    return verify_32bit(ep);
  }
  if (ep.text_at(0, ep64::kAnchor)) {
    // The checksum is verified before the conversion, which overwrites bytes that the sum covers.
    if (room < SMBIOS_ENTRY_POINT_SIZE || !verify_64bit(ep)) return false;
    Process64BitSmbiosEntryPointStructure(entryPoint, entryPoint);
    return true;
  }
  return false;
}

void set_entry_point_table_address(u8* entryPoint, u32 address) { store32(entryPoint, ep32::kTableAddress, address); }

void set_entry_point_table(u8* entryPoint, u32 address, u16 length) {
  store32(entryPoint, ep32::kTableAddress, address);
  store16(entryPoint, ep32::kTableLength, length);
}

}  // namespace ktr::fw

extern "C" {

// Declares 31 bytes both held and writable, so the caller's buffer must really be that large.
booln VerifySmbiosEntryPointStructure(u8* entryPoint) {
  if (entryPoint == nullptr) return FALSE;
  return ktr::fw::verify_entry_point(entryPoint, SMBIOS_ENTRY_POINT_SIZE, SMBIOS_ENTRY_POINT_SIZE) ? TRUE : FALSE;
}

void Process64BitSmbiosEntryPointStructure(const u8* source, u8* destination) {
  namespace fw = ktr::fw;
  if (source == nullptr || destination == nullptr) return;
  // Every field is read before any is written: the conversion runs in place.
  fw::FirmwareBytes ep(source, fw::ep64::kTableMaxSize + 4);
  u8 major = ep.byte(fw::ep64::kMajor);
  u8 minor = ep.byte(fw::ep64::kMinor);
  u8 docRevision = ep.byte(fw::ep64::kDocRevision);
  u32 maxSize = ep.u32_at(fw::ep64::kTableMaxSize);
  destination[fw::ep32::kMajor] = major;
  destination[fw::ep32::kMinor] = minor;
  destination[fw::ep32::kRevision] = docRevision;
  fw::store16(destination, fw::ep32::kTableLength, static_cast<u16>(maxSize));
  // Address and structure count are left at 0: take_table fills in the address later and takes a
  // zero count as the sign to walk the table by length.
  fw::store32(destination, fw::ep32::kTableAddress, 0);
  fw::store16(destination, fw::ep32::kNumStructs, 0);
}

// Reads 2.x offsets only, so a 3.x entry point must have been converted first. The address is
// copied as it stands, which is why take_table sets it before calling.
void ProcessSmbiosEntryPointStructure(const u8* entryPoint, SMBIOSTableInfo* smbiosInfo) {
  namespace fw = ktr::fw;
  if (entryPoint == nullptr || smbiosInfo == nullptr) return;
  fw::FirmwareBytes ep(entryPoint, SMBIOS_ENTRY_POINT_SIZE);
  smbiosInfo->majorVersion = ep.byte(fw::ep32::kMajor);
  smbiosInfo->minorVersion = ep.byte(fw::ep32::kMinor);
  smbiosInfo->structTableAddress = ep.u32_at(fw::ep32::kTableAddress);
  smbiosInfo->structTableLength = ep.u16_at(fw::ep32::kTableLength);
  smbiosInfo->numStructs = ep.u16_at(fw::ep32::kNumStructs);
  smbiosInfo->maxStructSize = ep.u16_at(fw::ep32::kMaxStructSize);
}

}  // extern "C"

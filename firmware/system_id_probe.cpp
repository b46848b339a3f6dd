// The system ID from the fixed places where the maker's BIOSes keep it, and
// the two-byte system ID of the BIOS identification area.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/model.h>

#include <string_view>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

namespace {

constexpr std::string_view kMakerSystem = "Quon System";
constexpr std::string_view kMaker = "Quon";
// The length of "Quon System", the longer of the two signatures.
constexpr size_t kSignatureRead = 11;

// The signature read at 0xFE076 names the ID byte at 0xFE845; family 11
// keeps its ID byte there even without the signature.
constexpr u32 kPrimarySignature = 0xFE076;
constexpr u32 kPrimaryIdByte = 0xFE845;
constexpr u32 kFamilyWithPrimaryId = 11;

// Older places, each valid only with its one accepted value.
struct IdPlace {
  u32 signature;
  std::string_view expected;
  u32 idByte;
  u8 accepted;
};
constexpr IdPlace kIdPlaces[] = {
    {0xD8044, kMakerSystem, 0xD8040, 0x8C},
    {0xDC044, kMakerSystem, 0xDC040, 0x8C},
    {0xE8050, kMakerSystem, 0xE8040, 0x6E},
    {0xDC050, kMaker, 0xDC045, 0xB6},
};

// The BIOS identification area.
constexpr u32 kIdArea = 0xFE840;
constexpr size_t kIdAreaSize = 16;
constexpr size_t kTwoByteId = 0;
constexpr size_t kMarker = 5;
constexpr size_t kMarkerCheck1 = 6;
constexpr size_t kMarkerCheck2 = 7;
constexpr size_t kIdCheck = 10;
constexpr size_t kExtensionCount = 11;
constexpr size_t kExtension = 12;
constexpr u8 kMaxExtensions = 4;

void set_system_id(HostInfo& hostInfo, HostSysInfo& hostSysInfo, u8 id) {
  hostInfo.systemIdByte = id;
  hostSysInfo.systemIdByte = id;
}

bool read_byte(u32 address, u8& value) { return PhysicalMemoryRead(address, &value, 1) == TRUE; }

// Reads the signature place; false when the read failed.
bool read_signature(u32 address, std::string_view expected, bool& matches) {
  u8 bytes[kSignatureRead];
  if (PhysicalMemoryRead(address, bytes, sizeof bytes) != TRUE) return false;
  matches = FirmwareBytes(bytes, sizeof bytes).text_at(0, expected);
  return true;
}

bool id_area_valid(FirmwareBytes area) {
  u8 marker = area.byte(kMarker);
  if (marker != HOST_SYSTEM_ID_TWO_BYTE) return false;
  // The three marker bytes must sum to 0 modulo 256: after 0xFE, the bytes 0x01 and 0x01 pass, as
  // the total is 0x100.
  if (static_cast<u8>(marker + area.byte(kMarkerCheck1) + area.byte(kMarkerCheck2)) != 0) return false;
  u8 count = area.byte(kExtensionCount);
  // The extensions start at 12 in an area of 16 bytes, so four is the most that fit. Without this
  // limit first(count) would ask for more than was read.
  if (count > kMaxExtensions) return false;
  u8 sum = static_cast<u8>(area.byte(kTwoByteId) + area.byte(kTwoByteId + 1) + area.byte(kIdCheck) + count);
  // The ID, the check byte, the count and the extensions must also sum to 0 modulo 256. ID bytes
  // 0x34 and 0x12, count 1 and extension 0x05 make 0x4C, so the check byte has to be 0xB4.
  return static_cast<u8>(sum + sum8(area.from(kExtension).first(count))) == 0;
}

}  // namespace

}  // namespace ktr::fw

extern "C" {

// Clears the ID byte in both records first, so a failed read ends with KTR_DATA_ERROR and no ID
// byte left from an earlier run. A return of 0 does not mean that an ID was found: the byte may
// still be 0.
s32 ProbeSystemIdBytes(HostInfo* hostInfo, HostSysInfo* hostSysInfo) {
  namespace fw = ktr::fw;
  if (hostInfo == nullptr || hostSysInfo == nullptr) return KTR_BAD_ARGUMENT;
  fw::set_system_id(*hostInfo, *hostSysInfo, 0);
  bool matches = false;
  if (!fw::read_signature(fw::kPrimarySignature, fw::kMakerSystem, matches)) return KTR_DATA_ERROR;
  // Here the byte is taken as it stands, even 0 or 0xFE, which then lead to the two-byte lookup
  // below.
  if (matches || hostSysInfo->familyCode == fw::kFamilyWithPrimaryId) {
    u8 id = 0;
    if (!fw::read_byte(fw::kPrimaryIdByte, id)) return KTR_DATA_ERROR;
    fw::set_system_id(*hostInfo, *hostSysInfo, id);
  } else {
    for (const fw::IdPlace& place : fw::kIdPlaces) {
      if (!fw::read_signature(place.signature, place.expected, matches)) return KTR_DATA_ERROR;
      if (!matches) continue;
      u8 id = 0;
      if (!fw::read_byte(place.idByte, id)) return KTR_DATA_ERROR;
      // A matching signature with another value is no answer; the next place is tried.
      if (id != place.accepted) continue;
      fw::set_system_id(*hostInfo, *hostSysInfo, id);
      return 0;
    }
  }
  if (hostSysInfo->systemIdByte == HOST_SYSTEM_ID_TWO_BYTE || hostSysInfo->systemIdByte == 0) {
    GetTwoByteSystemID(hostInfo, hostSysInfo);
  }
  return 0;
}

// Returns 0 on every path, so a caller has to look at the records for the outcome. Nothing is
// written until the area has passed its checks; when they fail, an ID byte of 0xFE stays and
// twoByteSystemId is unchanged.
s32 GetTwoByteSystemID(HostInfo* hostInfo, HostSysInfo* hostSysInfo) {
  namespace fw = ktr::fw;
  if (hostInfo == nullptr || hostSysInfo == nullptr) return 0;
  if (hostSysInfo->familyCode == HOST_FAMILY_NONE) return 0;
  u8 area[fw::kIdAreaSize];
  if (PhysicalMemoryRead(fw::kIdArea, area, sizeof area) != TRUE) return 0;
  fw::FirmwareBytes bytes(area, sizeof area);
  if (!fw::id_area_valid(bytes)) return 0;
  fw::set_system_id(*hostInfo, *hostSysInfo, HOST_SYSTEM_ID_TWO_BYTE);
  hostSysInfo->twoByteSystemId = bytes.u16_at(fw::kTwoByteId);
  // Of several extension bytes only the first is kept; with none, systemIdExtByte keeps its old
  // value.
  if (bytes.byte(fw::kExtensionCount) != 0) hostSysInfo->systemIdExtByte = bytes.byte(fw::kExtension);
  return 0;
}

}  // extern "C"

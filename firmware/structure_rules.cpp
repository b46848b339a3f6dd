// What a few SMBIOS structures tell of the machine: the product name of the
// system information, the version of the enclosure, the maker's system ID
// structure. The rules for types 1, 3 and 208 only run while no one-byte
// system ID is known (the byte is 0, or 0xFE for a two-byte ID).
#include <ktrbas/firmware/model.h>

#include <string_view>

#include "firmware/firmware_bytes.h"
#include "firmware/firmware_layouts.h"
#include "firmware/structure_strings.h"

namespace ktr::fw {

namespace {

constexpr u8 kSystemInformation = 1;
constexpr u8 kEnclosure = 3;
constexpr u8 kIpmiDeviceInformation = 38;
constexpr u8 kSystemIdStructure = 208;

constexpr size_t kProductNameString = 5;
constexpr size_t kEnclosureVersionString = 6;
constexpr size_t kSystemIdByte = 6;
constexpr size_t kTwoByteSystemId = 8;
// A structure carries a two-byte ID when it is longer than this.
constexpr u32 kSizeWithTwoByteId = 9;

constexpr std::string_view kProductTarnholme = "Tarnholme";
constexpr std::string_view kPartMarker = "PA[";

struct EnclosureMark {
  std::string_view code;
  u8 systemId;
  u32 familyCode;
};
constexpr EnclosureMark kEnclosureMarks[] = {{"CA", 0xCA, 10}, {"E0", 0xE0, 10}, {"ED", 0xED, 2}};

bool system_id_open(const HostSysInfo& hostSysInfo) {
  return hostSysInfo.systemIdByte == 0 || hostSysInfo.systemIdByte == HOST_SYSTEM_ID_TWO_BYTE;
}

std::optional<std::string_view> string_named_at(FirmwareBytes structure, size_t numberOffset) {
  if (!structure.holds(numberOffset, 1)) return std::nullopt;
  return structure_string(structure, structure.byte(numberOffset));
}

void system_information(FirmwareBytes structure, HostInfo& hostInfo, HostSysInfo& hostSysInfo) {
  auto product = string_named_at(structure, kProductNameString);
  if (!product || product->find(kProductTarnholme) == std::string_view::npos) return;
  hostInfo.makerSystem = TRUE;
  hostInfo.productLineA = TRUE;
  hostSysInfo.familyCode = 2;
}

void enclosure(FirmwareBytes structure, HostInfo& hostInfo, HostSysInfo& hostSysInfo) {
  auto version = string_named_at(structure, kEnclosureVersionString);
  if (!version) return;
  size_t at = version->find(kPartMarker);
  if (at == std::string_view::npos) return;
  std::string_view code = version->substr(at + kPartMarker.size()).substr(0, 2);
  for (const EnclosureMark& mark : kEnclosureMarks) {
    if (code != mark.code) continue;
    hostSysInfo.systemIdByte = mark.systemId;
    hostSysInfo.familyCode = mark.familyCode;
    hostInfo.systemIdByte = mark.systemId;
    hostInfo.makerSystem = TRUE;
    hostInfo.productLineA = TRUE;
    return;
  }
}

void system_id_structure(FirmwareBytes structure, HostSysInfo& hostSysInfo) {
  if (!structure.holds(kSystemIdByte, 1)) return;
  hostSysInfo.systemIdByte = structure.byte(kSystemIdByte);
  if (hostSysInfo.twoByteSystemId == 0 && structure.size() > kSizeWithTwoByteId) {
    hostSysInfo.twoByteSystemId = structure.u16_at(kTwoByteSystemId);
  }
}

}  // namespace

}  // namespace ktr::fw

extern "C" {

void ProcessSmbiosStructure(const u8* structure, u32 size, HostInfo* hostInfo, HostSysInfo* hostSysInfo) {
  namespace fw = ktr::fw;
  if (structure == nullptr || hostInfo == nullptr || hostSysInfo == nullptr || size == 0) return;
  fw::FirmwareBytes bytes(structure, size);
  u8 type = bytes.byte(fw::smbios::kType);
  if (type == fw::kIpmiDeviceInformation) {
    ProcessIPMIDevInfo();
    return;
  }
  if (!fw::system_id_open(*hostSysInfo)) return;
  switch (type) {
    case fw::kSystemInformation: fw::system_information(bytes, *hostInfo, *hostSysInfo); break;
    case fw::kEnclosure: fw::enclosure(bytes, *hostInfo, *hostSysInfo); break;
    case fw::kSystemIdStructure: fw::system_id_structure(bytes, *hostSysInfo); break;
    default: break;
  }
}

// IPMI device information tells nothing of the model.
s32 ProcessIPMIDevInfo(void) { return 0; }

}  // extern "C"

// The structure table walks and the SMBIOS table information they fill.
// Every structure visited goes to the model rules.
#include "firmware/structure_walk.h"

#include <ktrbas/firmware/model.h>
#include <ktrbas/firmware/tables.h>

#include <algorithm>

#include "firmware/firmware_layouts.h"

namespace ktr::fw {

namespace {

// Room after a structure for the next one's header: a structure that ends
// closer than this to the table's end is the last one.
constexpr size_t kNextHeader = 4;

bool starts_structure(FirmwareBytes table, size_t offset) {
  return table.holds(offset, smbios::kHeaderSize) && table.byte(offset + smbios::kLength) >= smbios::kHeaderSize;
}

StructureVisit visit_at(FirmwareBytes table, size_t offset) {
  return {table.data() + offset, table.byte(offset + smbios::kLength), structure_size(table, offset)};
}

void note(WalkResult& result, const StructureVisit& visit) {
  result.largestSize = static_cast<u16>(std::max<u32>(result.largestSize, visit.size));
  result.largestFormatted = std::max<u16>(result.largestFormatted, visit.formattedLength);
}

}  // namespace

u32 structure_size(FirmwareBytes table, size_t offset) {
  size_t end = table.size();
  // The string set ends at the first 16-bit zero from the end of the
  // formatted area; the search stops two bytes before the table's end.
  for (size_t i = offset + table.byte(offset + smbios::kLength); i + 2 <= end; ++i) {
    if (table.byte(i) == 0 && table.byte(i + 1) == 0) return static_cast<u32>(i + 2 - offset);
  }
  return static_cast<u32>(end - offset);
}

WalkResult walk_by_count(FirmwareBytes table, u16 count, StructureVisitor visitor, void* context) {
  WalkResult result{};
  size_t offset = 0;
  for (u16 n = 0; n < count; ++n) {
    if (!starts_structure(table, offset)) break;
    StructureVisit visit = visit_at(table, offset);
    visitor(context, visit);
    ++result.visited;
    note(result, visit);
    // A structure that ends within four bytes of the table's end is not
    // stepped past. The remaining visits would see it again; the rules give
    // the same result a second time, so the walk ends here.
    if (offset + visit.size + kNextHeader > table.size()) break;
    offset += visit.size;
  }
  return result;
}

WalkResult walk_by_length(FirmwareBytes table, StructureVisitor visitor, void* context) {
  WalkResult result{};
  size_t total = 0;
  while (starts_structure(table, total) && result.visited < 0xFFFF) {
    StructureVisit visit = visit_at(table, total);
    visitor(context, visit);
    ++result.visited;
    note(result, visit);
    total += visit.size;
    if (total + kNextHeader > table.size()) break;
  }
  return result;
}

}  // namespace ktr::fw

namespace {

struct RuleRecords {
  HostInfo* hostInfo;
  HostSysInfo* hostSysInfo;
};

void apply_rules(void* context, const ktr::fw::StructureVisit& visit) {
  auto* records = static_cast<RuleRecords*>(context);
  ProcessSmbiosStructure(visit.structure, visit.size, records->hostInfo, records->hostSysInfo);
}

ktr::fw::FirmwareBytes table_of(const u8* table, const u8* entryPoint) {
  return {table, ktr::fw::FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(ktr::fw::ep32::kTableLength)};
}

}  // namespace

extern "C" {

booln VerifySmbiosTable(const u8* table, const u8* entryPoint, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo,
                        HostSysInfo* hostSysInfo, void* reserved) {
  namespace fw = ktr::fw;
  if (table == nullptr || entryPoint == nullptr || smbiosInfo == nullptr) return FALSE;
  RuleRecords records{hostInfo, hostSysInfo};
  u16 count = fw::FirmwareBytes(entryPoint, SMBIOS_ENTRY_POINT_SIZE).u16_at(fw::ep32::kNumStructs);
  fw::WalkResult result = fw::walk_by_count(table_of(table, entryPoint), count, apply_rules, &records);
  smbiosInfo->smbiosPresent = TRUE;
  smbiosInfo->largestStructSize = result.largestSize;
  smbiosInfo->reserved = 0;
  return TRUE;
}

booln VerifySmbiosTable2(const u8* table, const u8* entryPoint, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo,
                         HostSysInfo* hostSysInfo, void* reserved) {
  namespace fw = ktr::fw;
  if (table == nullptr || entryPoint == nullptr || smbiosInfo == nullptr) return FALSE;
  RuleRecords records{hostInfo, hostSysInfo};
  fw::FirmwareBytes bytes = table_of(table, entryPoint);
  fw::WalkResult result = fw::walk_by_length(bytes, apply_rules, &records);
  smbiosInfo->smbiosPresent = TRUE;
  smbiosInfo->structTableLength = static_cast<u16>(bytes.size());
  smbiosInfo->numStructs = result.visited;
  smbiosInfo->maxStructSize = result.largestFormatted;
  smbiosInfo->largestStructSize = result.largestSize;
  smbiosInfo->reserved = 0;
  return TRUE;
}

}  // extern "C"

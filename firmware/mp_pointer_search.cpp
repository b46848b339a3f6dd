// The MP floating pointer outside the BIOS window: the first KiB of the
// extended BIOS data area, else the last KiB of base memory. Found there, it
// is taken as it is, without its checksum or revision checks.
#include <ktrbas/device/memport.h>

#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/mp_records.h"

namespace ktr::fw {

namespace {

enum class Search { found, not_found, failed };

bool read_u16(u32 address, u16& value) {
  u8 bytes[2];
  if (PhysicalMemoryRead(address, bytes, sizeof bytes) != TRUE) return false;
  value = FirmwareBytes(bytes, sizeof bytes).u16_at(0);
  return true;
}

Search search_kib(u32 address, MPTableInfo& mpInfo) {
  u8 area[mp::kSearchLength];
  if (PhysicalMemoryRead(address, area, sizeof area) != TRUE) return Search::failed;
  FirmwareBytes bytes(area, sizeof area);
  for (size_t offset = 0; offset + mp::kPointerSize <= sizeof area; offset += mp::kPointerSize) {
    if (!bytes.text_at(offset, mp::kPointerSignature)) continue;
    record_floating_pointer(bytes.from(offset), mpInfo);
    return Search::found;
  }
  return Search::not_found;
}

}  // namespace

void search_mp_pointer_outside(DiscoveryRecords& records) {
  u16 segment = 0;
  if (!read_u16(mp::kEbdaSegmentPointer, segment)) return;
  if (segment != 0 && search_kib(u32{segment} * 16, records.mpInfo) != Search::not_found) return;
  u16 kib = 0;
  if (!read_u16(mp::kBaseMemorySize, kib) || kib < 1) return;
  search_kib(u32{kib} * 1024 - mp::kSearchLength, records.mpInfo);
}

}  // namespace ktr::fw

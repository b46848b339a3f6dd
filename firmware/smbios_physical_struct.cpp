// umSMBIOSGetStruct: a structure read straight from physical memory with a
// table information record the caller holds, for code that runs before the
// cache exists or beside the request path.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/smbios.h>

#include <algorithm>

#include "firmware/smbios_window.h"

namespace {

using namespace ktr::fw;

// The size of the structure at address: its formatted length, then 16-bit
// words one byte further each time until a zero word; 0 on a failed read,
// 9 is reported by the caller. The words read stay inside limit, the largest
// structure size or what is left of the table if that is less; a zero word
// that ends exactly at the limit still belongs to the structure.
s32 physical_structure_size(u32 address, const u8 (&header)[kStructHeaderSize], u32 limit, u32& size) {
  for (u32 at = header[kStructLength];; ++at) {
    if (at + 2 > limit) return KTR_DATA_ERROR;
    u8 word[2];
    if (PhysicalMemoryRead(address + at, word, sizeof word) != TRUE) return KTR_DATA_ERROR;
    if (word[0] == 0 && word[1] == 0) {
      size = at + 2;
      return size < kStructHeaderSize ? KTR_DATA_ERROR : 0;
    }
  }
}

}  // namespace

extern "C" {

s32 umSMBIOSGetStruct(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle, const void* smbiosInfo) {
  if (size == nullptr || buffer == nullptr || smbiosInfo == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = smbios_table_from(static_cast<const u8*>(smbiosInfo));
  if (!table.present || table.structureCount == 0) return KTR_NOT_PRESENT;
  StructureSelector selector(mode, type, instance, handle);
  u64 next = table.address;
  for (u32 visited = 1;; ++visited) {
    // A walk that would leave the 32-bit address space reads nothing more.
    if (next > UINT32_MAX - table.largestStructure) return KTR_DATA_ERROR;
    // Memory past the table is not the table's, whatever the count says:
    // neither a header nor a string is read there.
    if (next > table.end()) return KTR_NOT_PRESENT;
    const auto limit = static_cast<u32>(std::min<u64>(table.largestStructure, table.end() - next));
    if (limit < kStructHeaderSize) return KTR_DATA_ERROR;
    auto address = static_cast<u32>(next);
    u8 header[kStructHeaderSize];
    if (PhysicalMemoryRead(address, header, sizeof header) != TRUE) return KTR_DATA_ERROR;
    u32 structSize = 0;
    s32 status = physical_structure_size(address, header, limit, structSize);
    if (status != 0) return status;
    if (selector.wanted(header[kStructType], ktr::request::load16(header, kStructHandle))) {
      if (*size < structSize) return KTR_BUFFER_TOO_SMALL;
      if (PhysicalMemoryRead(address, buffer, structSize) != TRUE) return KTR_DATA_ERROR;
      *size = static_cast<u16>(structSize);
      return 0;
    }
    if (visited >= table.structureCount) return KTR_NOT_PRESENT;
    next += structSize;
  }
}

}  // extern "C"

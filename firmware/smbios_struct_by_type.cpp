// SMBIOSGetStruct: a structure by type and instance, or by handle, walking
// the table one window per structure.
#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/smbios_window.h"

extern "C" {

// Instances count from 0, so instance 1 is the second structure of its type. Handle mode ignores
// type and instance.
s32 SMBIOSGetStruct(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle) {
  using namespace ktr::fw;
  if (size == nullptr || buffer == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  if (table.structureCount == 0) return -1;
  StructureWindow window(table);
  if (!window.allocate()) return -1;
  StructureSelector selector(mode, type, instance, handle);
  u64 address = table.address;
  for (u32 visited = 1;; ++visited) {
    if (address > table.end()) return -1;
    s32 status = window.read(static_cast<u32>(address));
    if (status != 0) return status;
    u32 structSize = window.structure_size();
    if (structSize == 0) return KTR_DATA_ERROR;
    // The selector counts the structures it passes over, so it must be asked exactly once for each
    // structure, in table order.
    if (selector.wanted(window.type(), window.handle())) {
      // The capacity matters only for the wanted structure; larger ones before it are walked over.
      if (structSize < kStructHeaderSize || structSize > *size) return KTR_INVALID_PARAMETER;
      std::memcpy(buffer, window.bytes(), structSize);
      *size = static_cast<u16>(structSize);
      return 0;
    }
    // Tested after the structure was examined: with a count of 3 the third is still compared, and
    // no fourth window is read.
    if (visited >= table.structureCount) return -1;
    address += structSize;
  }
}

}  // extern "C"

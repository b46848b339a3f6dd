// The walks of the lookups, over windows read one request per structure or
// out of a table image: the same steps and statuses for both.
#pragma once

#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/smbios_window.h"

namespace ktr::fw {

// A lookup by type and instance, or by handle: 0 with the window on the
// wanted structure and its address in *found, or the walk's status (and any
// status of the window's own reads).
template <typename Window>
s32 find_structure(Window& window, const SmbiosTable& table, StructureSelector selector, u32* found) {
  u64 address = table.address;
  for (u32 visited = 1;; ++visited) {
    if (address > table.end()) return -1;
    s32 status = window.read(static_cast<u32>(address));
    if (status != 0) return status;
    u32 structSize = window.structure_size();
    if (structSize == 0) return KTR_DATA_ERROR;
    if (selector.wanted(window.type(), window.handle())) {
      *found = static_cast<u32>(address);
      return 0;
    }
    if (visited >= table.structureCount) return -1;
    address += structSize;
  }
}

// The enumeration: a context for every structure listed, counted in *count
// (set to 0 by the caller).
template <typename Window>
s32 enumerate_structures(Window& window, const SmbiosTable& table, SMBIOSStructCtx* contexts, u32* count, u16 mode,
                         u8 type) {
  u64 address = table.address;
  for (u32 visited = 0; visited < table.structureCount; ++visited) {
    if (address > table.end()) return -1;
    s32 status = window.read(static_cast<u32>(address));
    if (status != 0) return status;
    u32 structSize = window.structure_size();
    if (structSize == 0) return -1;
    if (structSize < kStructHeaderSize) return KTR_DATA_ERROR;
    if (mode != SMBIOS_SELECT_BY_TYPE || window.type() == type) {
      SMBIOSStructCtx& context = contexts[*count];
      context.address = static_cast<u32>(address);
      std::memcpy(context.header, window.bytes(), sizeof context.header);
      ++*count;
    }
    address += structSize;
  }
  return 0;
}

}  // namespace ktr::fw

// SMBIOSEnumCtx: lists the table's structures, or those of one type, as
// structure contexts that SMBIOSFindStructByCtx fetches without a walk.
#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/smbios_window.h"

extern "C" {

s32 SMBIOSEnumCtx(SMBIOSStructCtx* contexts, u32* count, u16 mode, u8 type) {
  using namespace ktr::fw;
  if (contexts == nullptr || count == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  // The capacity must cover the whole table even when one type is asked for: with 40 structures,
  // room for 10 is refused although only 2 might match. The count is left unchanged then.
  if (*count < table.structureCount) return KTR_INVALID_PARAMETER;
  *count = 0;
  if (table.structureCount == 0) return 0;
  StructureWindow window(table);
  if (!window.allocate()) return -1;
  // Kept in 64 bits so that adding a size cannot wrap round and slip under the end check.
  u64 address = table.address;
  for (u32 visited = 0; visited < table.structureCount; ++visited) {
    if (address > table.end()) return -1;
    s32 status = window.read(static_cast<u32>(address));
    if (status != 0) return status;
    u32 structSize = window.structure_size();
    if (structSize == 0) return -1;
    // A zero type and a zero length byte close at once with size 2, which is too short for a
    // header.
    if (structSize < kStructHeaderSize) return KTR_DATA_ERROR;
    if (mode != SMBIOS_SELECT_BY_TYPE || window.type() == type) {
      SMBIOSStructCtx& context = contexts[*count];
      context.address = static_cast<u32>(address);
      std::memcpy(context.header, window.bytes(), sizeof context.header);
      // Counts as it goes, so after an error midway it tells how many contexts were filled.
      ++*count;
    }
    address += structSize;
  }
  return 0;
}

}  // extern "C"

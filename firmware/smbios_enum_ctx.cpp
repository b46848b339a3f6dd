// SMBIOSEnumCtx: lists the table's structures, or those of one type, as
// structure contexts that SMBIOSFindStructByCtx fetches without a walk. The
// walk runs over the whole table read with one request, or one window per
// structure where that read is refused.
#include <ktrbas/firmware/smbios.h>

#include "firmware/smbios_window.h"
#include "firmware/structure_lookup.h"
#include "firmware/table_image.h"

extern "C" {

s32 SMBIOSEnumCtx(SMBIOSStructCtx* contexts, u32* count, u16 mode, u8 type) {
  using namespace ktr::fw;
  if (contexts == nullptr || count == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  if (*count < table.structureCount) return KTR_INVALID_PARAMETER;
  *count = 0;
  if (table.structureCount == 0) return 0;
  TableImage image(table);
  TableImage::Read read = image.read(table.length);
  if (read == TableImage::Read::kNoMemory) return -1;
  if (read == TableImage::Read::kDone) {
    ImageWindow window(image);
    return enumerate_structures(window, table, contexts, count, mode, type);
  }
  StructureWindow window(table);
  if (!window.allocate()) return -1;
  return enumerate_structures(window, table, contexts, count, mode, type);
}

}  // extern "C"

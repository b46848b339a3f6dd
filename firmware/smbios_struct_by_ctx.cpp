// SMBIOSFindStructByCtx: one structure at the address a context saved,
// provided it still begins with the saved header.
#include <ktrbas/firmware/smbios.h>

#include <cstring>

#include "firmware/smbios_window.h"

extern "C" {

s32 SMBIOSFindStructByCtx(const SMBIOSStructCtx* context, u16* size, void* buffer) {
  using namespace ktr::fw;
  if (context == nullptr || size == nullptr || buffer == nullptr) return KTR_INVALID_PARAMETER;
  SmbiosTable table = cached_smbios_table();
  if (!table.present) return KTR_NOT_PRESENT;
  SMBIOSStructCtx saved;
  std::memcpy(&saved, context, sizeof saved);
  if (saved.address < table.address) return KTR_INVALID_PARAMETER;
  StructureWindow window(table);
  if (!window.allocate()) return -1;
  s32 status = window.read(saved.address);
  if (status != 0) return status;
  if (std::memcmp(window.bytes(), saved.header, sizeof saved.header) != 0) return -1;
  u32 structSize = window.structure_size();
  if (structSize == 0) return -1;
  return copy_structure(window, size, buffer);
}

}  // extern "C"

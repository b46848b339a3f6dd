// Whether the machine supports the staged BIOS update, and whether one is
// pending.
#include <ktrbas/firmware/bios.h>
#include <ktrbas/firmware/smbios.h>

#include "firmware/bios_update_token.h"
#include "firmware/firmware_records.h"
#include "support/heap_block.h"

namespace ktr::fw {
namespace {

// The maker's structure that announces the update interface.
constexpr u8 kUpdateInterfaceType = 222;

struct MinimumRevision {
  u8 systemId;
  s32 revision;
};

// Systems whose first BIOS revisions predate the staged update.
constexpr MinimumRevision kMinimumRevisions[] = {
    {0x7C, 6}, {0x7F, 8}, {0x81, 9}, {0x83, 8}, {0x84, 3}, {0x8E, 2},
};

bool has_update_interface(const SmbiosTable& table) {
  HeapBlock<u8> structure;
  if (!structure.allocate(table.largestStructure)) return false;
  u16 size = table.largestStructure;
  return SMBIOSGetStruct(&size, structure.get(), SMBIOS_SELECT_BY_TYPE, kUpdateInterfaceType, 0, 0) == 0;
}

bool has_token(u16 id) {
  CmosToken token{};
  return find_cmos_token(id, token) == 0;
}

}  // namespace
}  // namespace ktr::fw

extern "C" {

booln SMBIOSUpdateBIOSImgSupport(void) {
  using namespace ktr::fw;
  SmbiosTable table = cached_smbios_table();
  if (!table.present || !has_update_interface(table)) return FALSE;
  if (!has_token(BIOS_UPDATE_PENDING_TOKEN) || !has_token(BIOS_UPDATE_CANCELLED_TOKEN)) return FALSE;
  u8 systemId = cached_system_id_byte();
  for (const MinimumRevision& row : kMinimumRevisions) {
    if (row.systemId == systemId) return SMBIOSUpdImgARevCheck(row.revision);
  }
  return TRUE;
}

booln SMBIOSUpdateBIOSImgEnabled(void) {
  ktr::fw::CmosToken token{};
  if (ktr::fw::find_cmos_token(BIOS_UPDATE_PENDING_TOKEN, token) != 0) return FALSE;
  return ktr::fw::token_reads_set(token) ? TRUE : FALSE;
}

}  // extern "C"

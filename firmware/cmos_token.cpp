/*
 * Looks up a CMOS token by id and gathers what is needed to reach its byte and keep its checksum.
 * Ports and checksum settings come from the structure's fixed part, index and masks from the
 * matching entry. On failure the caller's token is left untouched.
 */
#include "firmware/cmos_token.h"

#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_window.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace rq = request;

s32 find_cmos_token(u16 id, CmosToken& token) {
  SmbiosTable table = cached_smbios_table();
  HeapBlock<u8> buffer;
  if (!buffer.allocate(table.largestStructure)) return -1;
  u16 size = table.largestStructure;
  u8* entry = nullptr;
  if (SMBIOSFindToken(id, &size, buffer.get(), &entry) != 0) return -1;
  const u8* structure = buffer.get();
  token.indexPort = rq::load16(structure, token_layout::kIndexPort);
  token.dataPort = rq::load16(structure, token_layout::kDataPort);
  token.checksumType = structure[token_layout::kChecksumType];
  token.checksumFirst = structure[token_layout::kChecksumFirst];
  token.checksumLast = structure[token_layout::kChecksumLast];
  token.checksumOffset = structure[token_layout::kChecksumOffset];
  token.cmosIndex = entry[2];
  token.andMask = entry[3];
  token.orValue = entry[4];
  return 0;
}

void CmosToken::update_checksum() const {
  // The sum is taken from bytes read back from CMOS, so a changed byte must be written before this
  // call.
  SMBIOSCMOSCkSum(indexPort, dataPort, checksumType, checksumFirst, checksumLast, checksumOffset);
}

}  // namespace ktr::fw

/*
 * Looks up a CMOS token in the SMBIOS structures and tests its byte, both through the library.
 * cmos_token_find must succeed first, as cmos_token_is_set takes the ports, index and masks from
 * the token it fills.
 */
#include "cmos_tokens.h"

#include <stdlib.h>
#include <string.h>

#include "smbios_access.h"

int cmos_token_find(u16 id, CmosToken* token) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_TABLE_INFO);
  if (KTRBASSMBIOSCommand(&block) != TRUE || block.status != 0) return 0;
  SMBIOSTableInfo info;
  memcpy(&info, block.parameters, sizeof info);
  if (info.smbiosPresent != TRUE || info.largestStructSize < 12) return 0;
  /* The token search needs room for the largest structure. */
  u8* structure = malloc(info.largestStructSize);
  if (structure == NULL) return 0;
  u16 size = info.largestStructSize;
  u8* entry = NULL;
  int found = SMBIOSFindToken(id, &size, structure, &entry) == 0 && entry != NULL && size >= 12;
  /* Copied before the buffer is freed, as entry may point into it; a failed search leaves token
     untouched. */
  if (found) {
    memcpy(&token->entry, entry, sizeof token->entry);
    token->indexPort = (u16)(structure[4] | structure[5] << 8);
    token->dataPort = (u16)(structure[6] | structure[7] << 8);
  }
  free(structure);
  return found;
}

int cmos_token_is_set(const CmosToken* token) {
  u8 value = 0;
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_CMOS_READ_RANGE);
  block_put16(&block, 8, token->indexPort);
  block_put16(&block, 10, token->dataPort);
  /* Both ends of the range are the same index, so just one byte is read into value. */
  block_put8(&block, 12, token->entry.cmosIndex);
  block_put8(&block, 13, token->entry.cmosIndex);
  block_put_pointer(&block, 16, &value);
  if (KTRBASSMBIOSCommand(&block) != TRUE || block.status != 0) return -1;
  /* With AND mask 0xFE and OR value 0x01, a byte of 0x35 gives 0x35 & 0x01 = 0x01 and is set; 0x34
     is not. */
  return (u8)(value & (u8)~token->entry.andMask) == token->entry.orValue;
}

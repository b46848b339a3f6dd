/*
 * Both functions touch one CMOS byte, in which andMask marks the bits to preserve.
 */
#include "firmware/bios_update_token.h"

#include "firmware/cmos_command.h"

namespace ktr::fw {

bool token_reads_set(const CmosToken& token) {
  u8 value = 0;
  if (cmos_read(token.indexPort, token.dataPort, token.cmosIndex, value) != 0) return false;
  // With andMask 0xFE and orValue 0x01, byte 0x35 leaves 0x01: set.
  return static_cast<u8>(value & ~token.andMask) == token.orValue;
}

s32 set_token(const CmosToken& token) {
  u8 value = 0;
  if (cmos_read(token.indexPort, token.dataPort, token.cmosIndex, value) != 0) return -1;
  value = static_cast<u8>((value & token.andMask) | token.orValue);
  if (cmos_write(token.indexPort, token.dataPort, token.cmosIndex, value) != 0) return -1;
  // Runs after the write, once the new byte is in place.
  token.update_checksum();
  return 0;
}

}  // namespace ktr::fw

// SMBIOSCMOSCkSum: the checksum the firmware keeps over a range of CMOS
// bytes, in the four forms token structures name.
#include <ktrbas/firmware/smbios_cmd.h>

#include "device/cmos_read_failures.h"
#include "firmware/cmos_checksum.h"
#include "firmware/cmos_command.h"

namespace ktr::fw {

u16 cmos_crc16(const u8* bytes, u32 length) {
  u16 crc = 0;
  for (u32 i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // Seven rounds, not eight: the firmware's own variant.
    for (int round = 0; round < 7; ++round) {
      bool carry = (crc & 1) != 0;
      crc = static_cast<u16>(crc >> 1);
      if (carry) crc = static_cast<u16>((crc | 0x8000) ^ 0xA001);
    }
  }
  return crc;
}

}  // namespace ktr::fw

extern "C" {

void SMBIOSCMOSCkSum(u16 indexPort, u16 dataPort, u8 type, u8 first, u8 last, u8 checksumOffset) {
  using namespace ktr::fw;
  if (last <= first) return;
  u8 bytes[256];
  u32 count = 0;
  // A checksum of bytes that were not read would overwrite the right one, and
  // the firmware would then take the whole range as lost at the next start:
  // any failed read, of the request or of a port inside it, writes nothing.
  // Every byte is still read, so the requests sent are the same either way.
  const u32 failuresBefore = ktr::cmos_read_failures();
  bool allRead = true;
  for (u32 offset = first; offset <= last; ++offset) {
    u8 value = 0;
    if (cmos_read(indexPort, dataPort, static_cast<u8>(offset), value) != 0) allRead = false;
    bytes[count++] = value;
  }
  if (!allRead || ktr::cmos_read_failures() != failuresBefore) return;
  u32 sum = 0;
  for (u32 i = 0; i < count; ++i) sum += bytes[i];
  auto write_word = [&](u16 word) {
    cmos_write(indexPort, dataPort, checksumOffset, static_cast<u8>(word >> 8));
    cmos_write(indexPort, dataPort, static_cast<u8>(checksumOffset + 1), static_cast<u8>(word));
  };
  switch (type) {
    case CMOS_CHECKSUM_WORD_SUM: write_word(static_cast<u16>(sum)); break;
    case CMOS_CHECKSUM_BYTE_SUM: cmos_write(indexPort, dataPort, checksumOffset, static_cast<u8>(sum)); break;
    case CMOS_CHECKSUM_CRC: write_word(cmos_crc16(bytes, count)); break;
    case CMOS_CHECKSUM_WORD_NEGATED_SUM: write_word(static_cast<u16>(0u - sum)); break;
    default: break;
  }
}

}  // extern "C"

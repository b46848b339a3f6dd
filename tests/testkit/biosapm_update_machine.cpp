/*
 * Simulates a machine with BIOS data, update tokens and an update transport. The constructor hooks
 * the transport into the device, and install() turns the description fields into an SMBIOS table
 * and cached records, so a field changed later needs another install(). The hook holds a pointer
 * to this object, which therefore must stay where it is.
 */
#include "testkit/biosapm_update_machine.h"

#include <cstdio>
#include <cstring>

#include "testkit/fwsmbios_table.h"

namespace ktr::testkit {

UpdateMachine::UpdateMachine() {
  device.other = [this](u32 subFunction, u8* buffer, u32 inSize, u32 outSize) -> s32 {
    switch (subFunction) {
      case 1:
        ++writes;
        // The image starts after 48 bytes of header; with a nonzero writeStatus the earlier staged
        // image stays.
        if (writeStatus == 0) staged.assign(buffer + 48, buffer + inSize);
        std::memcpy(buffer + 12, &writeStatus, 4);
        return 1;
      case 3:
        ++resets;
        if (resetStatus == 0) staged.clear();
        std::memcpy(buffer + 12, &resetStatus, 4);
        return 1;
      case 4: {
        ++reads;
        // outSize must be at least 48, or the unsigned subtraction wraps. A resident image longer
        // than the room is cut, and a shorter one is followed by zeros.
        size_t room = outSize - 48;
        std::memset(buffer + 48, 0, room);
        std::memcpy(buffer + 48, resident.data(), std::min(room, resident.size()));
        std::memcpy(buffer + 12, &readStatus, 4);
        return 1;
      }
      default: return 0;
    }
  };
}

void UpdateMachine::install() {
  SmbiosTableBuilder table;
  // BIOS information: vendor string 1, version string 2.
  table.add(0, 0x0000, {1, 2, 0, 0xF0, 0x03, 0x0F, 0x80, 0, 0, 0, 0, 0, 0, 0}, {"Maker", version});
  if (updateInterface) table.add(222, 0xDE00, {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
  std::vector<u8> tokens = {static_cast<u8>(kTokenIndexPort), 0, kTokenIndexPort + 1, 0, 1, kChecksumFirst,
                            kChecksumLast, kChecksumOffset};
  // An entry takes five bytes: the ID with its low byte first, the CMOS byte, the and mask and the
  // or value.
  if (pendingToken) tokens.insert(tokens.end(), {0x5C, 0x00, kTokenByte, kPendingAndMask, kPendingOrValue});
  if (cancelledToken) tokens.insert(tokens.end(), {0x5D, 0x00, kTokenByte, kCancelledAndMask, kCancelledOrValue});
  tokens.insert(tokens.end(), {0xFF, 0xFF, 0, 0, 0});
  table.add(212, 0xD400, tokens);
  table.add(127, 0x7F00, {});
  device.set_smbios_table(0xF1000, table.bytes(), table.count(), table.largest());
  if (!smbios) device.smbios_record[0] = 0;
  device.host_sys_info[0] = systemId;
  device.cache_records();
}

u8 UpdateMachine::token_byte() const {
  // Looking up with find does not create the bank, as indexing would.
  auto bank = device.cmos.find(kTokenIndexPort);
  return bank == device.cmos.end() ? 0 : bank->second[kTokenByte];
}

u8 UpdateMachine::checksum_byte() const { return device.cmos.at(kTokenIndexPort)[kChecksumOffset]; }

u8 UpdateMachine::expected_checksum() const {
  u8 sum = 0;
  const auto& bank = device.cmos.at(kTokenIndexPort);
  // Both ends are included, 16 bytes in total, and the sum wraps at 256.
  for (u32 i = kChecksumFirst; i <= kChecksumLast; ++i) sum = static_cast<u8>(sum + bank[i]);
  return sum;
}

void write_bytes(const std::string& path, const std::vector<u8>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::vector<u8> image_bytes(size_t length) {
  std::vector<u8> bytes(length);
  // The shifted terms break the 256-byte repeat of i * 7: byte 0 is 0, byte 256 is 13 and byte
  // 4096 is 208 + 1 = 209.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<u8>((i * 7 + (i >> 8) * 13 + (i >> 12)) & 0xFF);
  return bytes;
}

}  // namespace ktr::testkit

// A machine for the BIOS version and update rules, on the firmware layer's
// stand-in request function: an SMBIOS table with the BIOS information
// structure, the update interface structure and the update tokens, a CMOS
// bank behind the tokens, and an update transport that keeps the image it
// was handed.
//
//   ktr::testkit::UpdateMachine machine;   // installs itself
//   machine.version = "A07";
//   machine.install();
//   EXPECT_EQ(SMBIOSPrepUpdateBIOSImg(path), 0);
//   EXPECT_EQ(machine.staged, image);
#pragma once

#include <ktrbas/types.h>

#include <string>
#include <vector>

#include "testkit/fwsmbios_device.h"

namespace ktr::testkit {

struct UpdateMachine {
  // Where the update tokens lie: bank, byte, and the checksum over the bank.
  static constexpr u16 kTokenIndexPort = 0x72;
  static constexpr u8 kTokenByte = 0x44;
  static constexpr u8 kPendingAndMask = 0xFE;
  static constexpr u8 kPendingOrValue = 0x01;
  static constexpr u8 kCancelledAndMask = 0xFD;
  static constexpr u8 kCancelledOrValue = 0x02;
  static constexpr u8 kChecksumFirst = 0x40;
  static constexpr u8 kChecksumLast = 0x4F;
  static constexpr u8 kChecksumOffset = 0x50;

  UpdateMachine();

  // The machine's description; install() makes the table and the records.
  bool smbios = true;
  std::string version = "A07";
  u8 systemId = 0x80;
  bool updateInterface = true;
  bool pendingToken = true;
  bool cancelledToken = true;
  void install();

  // The CMOS byte that holds both update tokens (0 while the bank was never
  // touched), and the checksum byte.
  u8 token_byte() const;
  u8 checksum_byte() const;
  // The byte sum the checksum should hold over the bank's range.
  u8 expected_checksum() const;

  // The update transport behind sub-functions 1, 3 and 4: the command
  // status each answers, the image last handed over, the image that reads
  // back, and how often each was asked.
  s32 writeStatus = 0;
  s32 resetStatus = 0;
  s32 readStatus = 0;
  std::vector<u8> staged;
  std::vector<u8> resident;
  u32 writes = 0;
  u32 resets = 0;
  u32 reads = 0;

  FirmwareDevice device;
};

// A file of bytes in a test's folder.
void write_bytes(const std::string& path, const std::vector<u8>& bytes);
// Bytes that look like an image: a pattern that differs at every offset of
// a packet, so that a misplaced chunk shows.
std::vector<u8> image_bytes(size_t length);

}  // namespace ktr::testkit

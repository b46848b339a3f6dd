// The attach-time caches and the identity, structure, MP and RCI paths on a
// simulated server, answered by the library's own dispatcher from the
// tables its discovery found.
#include <ktrbas/firmware/identity.h>
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/smbios_cmd.h>
#include <ktrbas/firmware/tables.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_server.h"

namespace {

using ktr::testkit::SimulatedServer;
namespace sim = ktr::sim;

// Adds the characters modulo 256. For "SVC0518" they come to 442, so the result is 442 - 256 =
// 186.
u8 sum(const std::string& text) {
  u8 total = 0;
  for (char c : text) total = static_cast<u8>(total + static_cast<u8>(c));
  return total;
}

// The APIC IDs 0 and 3 leave a gap on purpose for the tests: the processor map must follow the IDs
// and not the order of the entries.
sim::MpConfigTable two_processors() {
  sim::MpConfigTable mp;
  sim::MpProcessor boot;
  boot.apic_id = 0;
  sim::MpProcessor second;
  second.apic_id = 3;
  mp.processors = {boot, second};
  sim::MpExtendedEntry entry;
  entry.type = 128;
  // Six body bytes behind the type and length bytes make an extended entry of 8 bytes, the size
  // the MP lookup must report.
  entry.body = {1, 2, 3, 4, 5, 6};
  mp.extended = {entry};
  return mp;
}

// Has to be called before attach(), since the tables are discovered there.
void place_mp(SimulatedServer& server) {
  sim::MpFloatingPointer pointer;
  // The configuration table header lies in the BIOS window, where the
  // discovery reads its lengths and count.
  server.machine.firmware.mp(two_processors(), 0xF0400, pointer, 0xF0200);
}

TEST(SimulatedServer, LegacyLayoutMachine) {
  SimulatedServer server;
  sim::SmbiosTable table;
  table.add(sim::bios_information("Quon", "A05")).add(sim::system_information("Quon", "Server 65")).end_of_table();
  server.machine.firmware.smbios(table);
  server.machine.firmware.system_id_byte(0x6C);
  place_mp(server);
  // The service tag in its compressed form, and an asset tag, in the maker's bank.
  const u8 stored[6] = {'7' | 0x80, 0x00, 0x00, 0x00, 0x21, static_cast<u8>(('7' | 0x80) + 0x21)};
  // The tag takes bytes 1 to 6 of the bank. The sixth is the 8-bit sum of the other five: 0xB7 +
  // 0x21 = 0xD8.
  for (u8 i = 0; i < 6; ++i) server.ports.maker->set_byte(static_cast<u8>(1 + i), stored[i]);
  const std::string asset = "OWNER-17";
  // The asset tag follows directly, from byte 7 to byte 71, and the rest of its 65 bytes is filled
  // with zeros so that reading it back ends after "OWNER-17".
  for (u8 i = 0; i < 65; ++i) server.ports.maker->set_byte(static_cast<u8>(7 + i), i < asset.size() ? asset[i] : 0);
  ASSERT_TRUE(server.attach());

  EXPECT_EQ(server.record.hostSysInfo[0], 0x6C);
  // The attached record must hold the same table information that the discovery put into the
  // machine's context, byte for byte.
  EXPECT_EQ(std::memcmp(server.record.smbiosTableInfo, server.machine.context.smbiosTableInfo, 28), 0);
  EXPECT_EQ(std::memcmp(server.record.mpTableInfo, server.machine.context.mpTableInfo, 26), 0);
  // One bit per APIC ID, so IDs 0 and 3 give 0b1001.
  EXPECT_EQ(server.record.cpuNumPosBitmap, (1u << 0) | (1u << 3));

  u8 systemId = 0;
  // Starts at a value other than the expected one, so the 0 checked below must have been written
  // by the call.
  u16 twoByte = 0xFFFF;
  u32 family = 0;
  ASSERT_EQ(HostInfoEx(&systemId, &twoByte, &family), TRUE);
  EXPECT_EQ(systemId, 0x6C);
  EXPECT_EQ(twoByte, 0);

  u8 buffer[HOST_TAG_BUFFER_SIZE] = {};
  ASSERT_EQ(HostTagControl(0, buffer), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "700001" + std::string(1, '1'));
  u8 assetBuffer[HOST_TAG_BUFFER_SIZE] = {};
  ASSERT_EQ(HostTagControl(2, assetBuffer), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(assetBuffer), asset.c_str());

  // Five characters and their 8-bit sum: 65 + 66 + 67 + 68 + 69 = 335, which leaves 79 in the last
  // byte.
  const u8 newTag[6] = {'A', 'B', 'C', 'D', 'E', static_cast<u8>('A' + 'B' + 'C' + 'D' + 'E')};
  u8 writeBuffer[HOST_TAG_BUFFER_SIZE] = {};
  std::memcpy(writeBuffer, newTag, 6);
  ASSERT_EQ(HostTagControl(1, writeBuffer), 0);
  // The write is checked in the bank itself, at both ends of the tag, so it does not rely on the
  // library's own read.
  EXPECT_EQ(server.ports.maker->byte(1), 'A');
  EXPECT_EQ(server.ports.maker->byte(6), newTag[5]);
}

TEST(SimulatedServer, TokenLayoutMachineWithATwoByteSystemId) {
  SimulatedServer server;
  sim::TokenStructure tokens;
  tokens.index_port = 0x72;
  tokens.data_port = 0x73;
  tokens.checksum_type = 2;
  // The checksum covers 0x40 to 0x7D and is stored in the two bytes from 0x7E. The token below
  // lies inside that range, so writing it makes a new checksum necessary.
  tokens.checksum_first = 0x40;
  tokens.checksum_last = 0x7D;
  tokens.checksum_index = 0x7E;
  // The last value goes with a field of 11 bytes, from 0x40 to 0x40 + 10 = 0x4A.
  tokens.tokens = {{0xC000, 0x40, 0, 10}};
  sim::SmbiosTable table;
  table.add(sim::bios_information("Quon", "1.2.3"))
      .add(sim::structure(1, 0x100, {1, 2, 3, 4}, {"Quon", "Server 18", "1", "SVC0518"}))
      .add(tokens.structure())
      .end_of_table();
  server.machine.firmware.smbios(table);
  server.machine.firmware.text(0xF8000, "Quon System");
  // The same number that the two-byte system ID must have after attaching; the one-byte ID is then
  // 0xFE.
  server.machine.firmware.bios_id_area(0x0518);
  ASSERT_TRUE(server.attach());

  u8 systemId = 0;
  u16 twoByte = 0;
  u32 family = 0;
  ASSERT_EQ(HostInfoEx(&systemId, &twoByte, &family), TRUE);
  EXPECT_EQ(systemId, 0xFE);
  EXPECT_EQ(twoByte, 0x0518);
  EXPECT_EQ(server.record.cpuNumPosBitmap, 1u);  // no MP table

  u8 buffer[HOST_TAG_BUFFER_SIZE] = {};
  ASSERT_EQ(HostTagControl(0, buffer), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "SVC0518");
  // The byte after the seven characters of the tag is their sum.
  EXPECT_EQ(buffer[7], sum("SVC0518"));

  // The asset tag token: 11 bytes at 0x40 of the upper bank, and the CRC
  // over 0x40 to 0x7D rewritten after a write.
  u8 asset[HOST_TAG_BUFFER_SIZE] = {};
  // The text fills all 11 bytes of the token, so the bank has no room for a terminator; the zeros
  // in the test's buffer supply it.
  std::memcpy(asset, "NEW-ASSET-1", 11);
  ASSERT_EQ(HostTagControl(3, asset), 0);
  EXPECT_EQ(server.ports.upper->byte(0x40), 'N');
  EXPECT_EQ(server.ports.upper->byte(0x4A), '1');
  std::vector<u8> covered;
  // Both ends belong to the checksum, 62 bytes in all.
  for (u32 i = 0x40; i <= 0x7D; ++i) covered.push_back(server.ports.upper->byte(static_cast<u8>(i)));
  u16 crc = 0;
  for (u8 byte : covered) {
    // The expected checksum is worked out here independently of the library. Each byte gets seven
    // shifts and not eight, so an ordinary CRC-16 routine would give another value.
    crc ^= byte;
    for (int round = 0; round < 7; ++round) {
      // The lowest bit must be taken before the shift drops it.
      bool carry = crc & 1;
      crc = static_cast<u16>(crc >> 1);
      // The shift leaves the top bit clear, setting it and then applying 0xA001 clears it again,
      // so the step amounts to an XOR with 0x2001. A value of 1 shifts to 0 and becomes 0x2001.
      if (carry) crc = static_cast<u16>((crc | 0x8000) ^ 0xA001);
    }
  }
  // The high byte comes first, at the lower index.
  EXPECT_EQ(server.ports.upper->byte(0x7E), crc >> 8);
  EXPECT_EQ(server.ports.upper->byte(0x7F), crc & 0xFF);
  u8 readBack[HOST_TAG_BUFFER_SIZE] = {};
  ASSERT_EQ(HostTagControl(2, readBack), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(readBack), "NEW-ASSET-1");
}

TEST(SimulatedServer, CommandsThroughTheDispatcher) {
  SimulatedServer server;
  sim::SmbiosTable table;
  table.add(sim::bios_information("Quon", "A07")).add(sim::system_information("Quon", "Server 80")).end_of_table();
  server.machine.firmware.smbios(table);
  place_mp(server);
  sim::RciTable rci;
  sim::RciSubTable first;
  first.type = 1;
  first.body = {1, 2, 3, 4};
  sim::RciSubTable sixth;
  sixth.type = 6;
  // With the 12-byte entry header, 20 body bytes make a sub-table of 32 bytes, and the first body
  // byte lands at offset 12 of what is read.
  sixth.body = std::vector<u8>(20, 0x66);
  rci.sub_tables = {first, sixth};
  sim::RciEntry entry;
  server.machine.firmware.rci(rci, 0x9E000, entry, 0xF0300);
  server.ports.rtc->set_byte(0x20, 0x5A);
  ASSERT_TRUE(server.attach());

  std::vector<u8> buffer(256);
  SMBIOSCmdBlock byType{};
  byType.command = 2;
  byType.parameters[0] = 1;
  // The size and the address sit at odd offsets in the parameters, so they are stored through the
  // helpers and not through typed pointers.
  ktr::request::store16(byType.parameters, 3, 256);
  ktr::request::store32(byType.parameters, 5, static_cast<u32>(reinterpret_cast<uintptr_t>(buffer.data())));
  EXPECT_EQ(SMBIOSProcessCommand(&byType), 0);
  EXPECT_EQ(buffer[0], 1);
  // The command writes the structure's size back into its parameters, and the string search needs
  // it as its limit.
  u16 size = ktr::request::load16(byType.parameters, 3);
  EXPECT_STREQ(SMBIOSFindString(2, &size, buffer.data()), "Server 80");

  // CMOS through the clock's ports, with its wait.
  u8 cmos = 0;
  SMBIOSCmdBlock range{};
  range.command = 10;
  ktr::request::store16(range.parameters, 0, 0x70);
  ktr::request::store16(range.parameters, 2, 0x71);
  // First and last index are the same, so one byte is read, which is all that cmos has room for.
  range.parameters[4] = 0x20;
  range.parameters[5] = 0x20;
  ktr::request::store32(range.parameters, 8, static_cast<u32>(reinterpret_cast<uintptr_t>(&cmos)));
  EXPECT_EQ(SMBIOSProcessCommand(&range), 0);
  EXPECT_EQ(cmos, 0x5A);

  // MP entries, and the RCI sub-table of type 6.
  buffer.assign(256, 0);
  size = 256;
  // Type 0, instance 1 is the second processor. Its APIC ID at offset 1 is 3, which tells it apart
  // from the boot processor's 0.
  EXPECT_EQ(MPSFindBCTEntryByType(0, 1, &size, buffer.data()), 0);
  EXPECT_EQ(buffer[1], 3);
  size = 256;
  EXPECT_EQ(MPSFindEXTEntryByType(128, 0, &size, buffer.data()), 0);
  EXPECT_EQ(size, 8);
  SMBIOSCmdBlock subtable{};
  subtable.command = 83;
  ktr::request::store16(subtable.parameters, 0, 6);
  // The whole buffer is offered and the count must come back as the real size, 32. The instance at
  // offset 2 stays 0 from the initialisation.
  ktr::request::store32(subtable.parameters, 4, 256);
  ktr::request::store32(subtable.parameters, 8, static_cast<u32>(reinterpret_cast<uintptr_t>(buffer.data())));
  EXPECT_EQ(SMBIOSProcessCommand(&subtable), 0);
  EXPECT_EQ(ktr::request::load32(subtable.parameters, 4), 32u);
  EXPECT_EQ(buffer[12], 0x66);
}

}  // namespace

// The RCI table through commands 80 to 84: information, raw reads and
// writes, and the sub-table walk.
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_device.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::FirmwareDevice;

// Where the tests place the RCI table. Raw reads and writes use this address plus an offset into
// the table.
constexpr u32 kRciAddress = 0x7F000000;

// Command blocks carry addresses as 32-bit values, so this only works for buffers whose address
// fits in 32 bits.
u32 address_of(const void* pointer) { return static_cast<u32>(reinterpret_cast<uintptr_t>(pointer)); }

// An entry: type, length at 4 (or 0 and the length at 8), filled with a byte.
void add_entry(std::vector<u8>& table, u16 type, u32 length, u8 fill, bool longLength = false) {
  size_t at = table.size();
  // At least 12 bytes are made first so that the three header fields can be stored even for a
  // shorter entry; the last resize then trims it to the requested length.
  table.resize(at + std::max<u32>(length, 12), fill);
  rq::store16(table.data() + at, 0, type);
  // A zero in the 16-bit field sends the reader to the 32-bit length at offset 8.
  rq::store16(table.data() + at, 4, longLength ? 0 : static_cast<u16>(length));
  rq::store32(table.data() + at, 8, longLength ? length : 0);
  table.resize(at + length);
}

// The entries start at offsets 0, 30, 46 and 66, and the table is 90 bytes long. The offsets in
// the tests below depend on these lengths.
std::vector<u8> sample_rci() {
  std::vector<u8> table;
  add_entry(table, 0, 30, 0x00);        // global header
  add_entry(table, 5, 16, 0x51);        // type 5, instance 0
  add_entry(table, 7, 20, 0x71, true);  // type 7, length in the long field
  add_entry(table, 5, 24, 0x52);        // type 5, instance 1
  return table;
}

// A block for command 83 (read) or 84 (write), with the type at 8, the instance at 10, the byte
// count at 12 and the buffer's address at 16. The count is also an output: after run(), length()
// gives the entry's size as the command left it.
struct Subtable {
  SMBIOSCmdBlock block{};
  Subtable(u32 command, u16 type, u16 instance, u32 count, const void* pointer) {
    block.command = command;
    u8* b = reinterpret_cast<u8*>(&block);
    rq::store16(b, 8, type);
    rq::store16(b, 10, instance);
    rq::store32(b, 12, count);
    rq::store32(b, 16, address_of(pointer));
  }
  s32 run() { return SMBIOSProcessCommand(&block); }
  u32 length() { return rq::load32(reinterpret_cast<u8*>(&block), 12); }
};

TEST(RciCommands, InformationAndRawAccess) {
  FirmwareDevice device;
  device.set_rci_table(kRciAddress, sample_rci());
  SMBIOSCmdBlock info{};
  info.command = 80;
  EXPECT_EQ(SMBIOSProcessCommand(&info), 0);
  EXPECT_EQ(std::memcmp(info.parameters, device.rci_record.data(), 17), 0);

  std::vector<u8> out(4);
  SMBIOSCmdBlock read{};
  read.command = 81;
  u8* b = reinterpret_cast<u8*>(&read);
  // Two units of two bytes from offset 30 are the start of the first type 5 entry: its type word
  // 5, 0 and then two fill bytes.
  rq::store32(b, 8, kRciAddress + 30);
  rq::store32(b, 12, 2);
  rq::store32(b, 16, 2);
  rq::store32(b, 20, address_of(out.data()));
  EXPECT_EQ(SMBIOSProcessCommand(&read), 0);
  EXPECT_EQ(out, (std::vector<u8>{5, 0, 0x51, 0x51}));
  // Four bytes from offset 88 would end at 92, past the table's 90.
  rq::store32(b, 8, kRciAddress + 88);  // runs past the end
  EXPECT_EQ(SMBIOSProcessCommand(&read), -1);

  std::vector<u8> bytes = {1, 2, 3};
  SMBIOSCmdBlock write{};
  write.command = 82;
  b = reinterpret_cast<u8*>(&write);
  // Three single bytes go to offsets 40 to 42, so offset 41 must hold the second of them.
  rq::store32(b, 8, kRciAddress + 40);
  rq::store32(b, 12, 3);
  rq::store32(b, 16, 1);
  rq::store32(b, 20, address_of(bytes.data()));
  EXPECT_EQ(SMBIOSProcessCommand(&write), 0);
  EXPECT_EQ(device.rci_table[41], 2);

  device.refuse_at = 1;
  EXPECT_EQ(SMBIOSProcessCommand(&info), -1);
}

TEST(RciCommands, SubtableReadByTypeAndInstance) {
  FirmwareDevice device;
  std::vector<u8> table = sample_rci();
  device.set_rci_table(kRciAddress, table);
  std::vector<u8> out(24, 0);
  // Instances count from 0 within one type, so this is the entry at offset 66; the type 7 entry
  // between the two is passed over.
  Subtable second(83, 5, 1, 24, out.data());
  EXPECT_EQ(second.run(), 0);
  EXPECT_EQ(second.length(), 24u);
  EXPECT_EQ(std::vector<u8>(table.begin() + 66, table.end()), out);

  // The buffer offers 24 bytes, but the count comes back as 20, taken from the long length field.
  Subtable longLength(83, 7, 0, 24, out.data());
  EXPECT_EQ(longLength.run(), 0);
  EXPECT_EQ(longLength.length(), 20u);
  Subtable header(83, 0, 0, 30, nullptr);
  EXPECT_EQ(header.run(), 2);
  // A count of 0 asks only for the length, so no buffer is needed and the call succeeds with 16.
  Subtable query(83, 5, 0, 0, nullptr);
  EXPECT_EQ(query.run(), 0);
  EXPECT_EQ(query.length(), 16u);
  // One byte too few gives status 16, and the count comes back as the size needed, so the caller
  // can try again with enough room.
  Subtable small(83, 5, 0, 15, out.data());
  EXPECT_EQ(small.run(), 16);
  EXPECT_EQ(small.length(), 16u);
  Subtable missing(83, 5, 2, 64, out.data());
  EXPECT_EQ(missing.run(), -1);
}

TEST(RciCommands, SubtableWrite) {
  FirmwareDevice device;
  device.set_rci_table(kRciAddress, sample_rci());
  std::vector<u8> bytes(17, 0xC3);
  // A write longer than the entry is refused with the same status as a read into too small a
  // buffer, and it also reports the entry's real length.
  Subtable tooMany(84, 5, 0, 17, bytes.data());
  EXPECT_EQ(tooMany.run(), 16);
  EXPECT_EQ(tooMany.length(), 16u);
  Subtable none(84, 5, 0, 4, nullptr);
  EXPECT_EQ(none.run(), 2);
  Subtable write(84, 5, 0, 16, bytes.data());
  EXPECT_EQ(write.run(), 0);
  // The write covers the whole entry, its header included: offsets 30 to 45. Offset 46 must still
  // hold the type of the next entry.
  EXPECT_EQ(device.rci_table[30], 0xC3);
  EXPECT_EQ(device.rci_table[45], 0xC3);
  EXPECT_EQ(device.rci_table[46], 7);
}

TEST(RciCommands, AZeroLengthEntryBeforeTheWantedOneEndsTheWalk) {
  FirmwareDevice device;
  std::vector<u8> table;
  add_entry(table, 0, 30, 0);
  add_entry(table, 9, 12, 0);
  // With both lengths 0 the walk has no way to step from this entry at offset 30 to the type 5
  // entry at 42, so neither the read nor the write may find it.
  rq::store16(table.data() + 30, 4, 0);  // length 0, long length 0
  add_entry(table, 5, 16, 0x51);
  device.set_rci_table(kRciAddress, table);
  std::vector<u8> out(16);
  Subtable read(83, 5, 0, 16, out.data());
  EXPECT_EQ(read.run(), -1);
  Subtable write(84, 5, 0, 16, out.data());
  EXPECT_EQ(write.run(), -1);
}

TEST(RciCommands, AnEntryRunningPastTheTableEndsTheWalk) {
  FirmwareDevice device;
  std::vector<u8> table = sample_rci();
  rq::store16(table.data() + 66, 4, 0);           // the last type 5 entry's length ...
  rq::store32(table.data() + 66, 8, 0x14000000);  // ... claims far more than the table holds
  device.set_rci_table(kRciAddress, table);
  // Even a query for the length fails, so the impossible length is never passed on to a caller who
  // would allocate it.
  Subtable query(83, 5, 1, 0, nullptr);
  EXPECT_EQ(query.run(), -1);
  std::vector<u8> out(24);
  Subtable read(83, 5, 1, 24, out.data());
  EXPECT_EQ(read.run(), -1);
  Subtable first(83, 5, 0, 16, out.data());
  EXPECT_EQ(first.run(), 0) << "entries before it are still found";
}

TEST(RciCommands, NoTableOrAFailedInformationRequest) {
  FirmwareDevice device;
  std::vector<u8> out(16);
  Subtable read(83, 5, 0, 16, out.data());
  EXPECT_EQ(read.run(), -1);  // total length 0
  device.set_rci_table(kRciAddress, sample_rci());
  // The first request asks for the table's information; without it there is nothing to walk.
  device.refuse_at = 1;
  EXPECT_EQ(read.run(), -1);
  // The information, the headers of the global header and of the entry,
  // then the entry itself, whose failed read is a failed transfer.
  device.refuse_at = 4;
  EXPECT_EQ(read.run(), 9);
  // The third request reads the entry's header. A refusal there ends the walk and counts as not
  // found, unlike the refused read of the entry's own bytes above.
  device.refuse_at = 3;
  EXPECT_EQ(read.run(), -1);
}

}  // namespace

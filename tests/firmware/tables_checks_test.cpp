// The checks and conversions of the exported interface: byte and word sums,
// the entry point check and its 64-bit conversion, the routing table and
// RCI checks.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <cstring>
#include <random>
#include <vector>

#include "sim/firmware_smbios.h"
#include "sim/firmware_tables.h"

namespace {

using ktr::sim::Bytes;

// Holds the exported checks to results worked out independently: a plain byte loop for CheckSum8,
// and hand-made values for the rest. The structure tests let the simulator's builders produce raw
// bytes, pass them to a Verify call and, where there is one, to the matching Process call that
// fills an info record. A builder field is then spoiled and the bytes are built again, so that a
// rejection points to that field.
u8 byte_wise(const u8* p, size_t n) {
  u8 sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<u8>(sum + p[i]);
  return sum;
}

TEST(TablesChecks, CheckSum8EqualsTheByteSumAtEveryLengthAndAlignment) {
  std::mt19937 random(7);
  // The 16-byte alignment makes the starts 1 to 3 real misalignments. The farthest read ends at 3
  // + 65537 = 65540, inside the 70000 bytes.
  alignas(16) static u8 buffer[70000];
  for (u8& b : buffer) b = static_cast<u8>(random());
  for (size_t start = 0; start < 4; ++start) {
    for (size_t n = 0; n < 1200; ++n) {
      ASSERT_EQ(CheckSum8(buffer + start, static_cast<u32>(n)), byte_wise(buffer + start, n)) << start << ' ' << n;
    }
    // Past the lane block size, and the whole window.
    for (size_t n : {1024u, 1025u, 4096u, 65535u, 65536u, 65537u}) {
      EXPECT_EQ(CheckSum8(buffer + start, static_cast<u32>(n)), byte_wise(buffer + start, n)) << start << ' ' << n;
    }
  }
  // All ones make every lane carry on every add.
  std::memset(buffer, 0xFF, sizeof buffer);
  // 65536 bytes of 0xFF add up to a multiple of 256, so the sum is 0. The three further bytes of
  // the next check add 765, which leaves 0xFD.
  EXPECT_EQ(CheckSum8(buffer, 65536), byte_wise(buffer, 65536));
  EXPECT_EQ(CheckSum8(buffer, 65539), byte_wise(buffer, 65539));
  EXPECT_EQ(CheckSum8(nullptr, 10), 0);
}

TEST(TablesChecks, CheckSum16) {
  struct Case {
    Bytes bytes;
    u16 sum;
  };
  // Words are little-endian, an odd last byte is added as a low byte, and carries out of 16 bits
  // are dropped: 0xFFFF + 0x0002 gives 0x0001, and 0x8000 + 0x8000 + 0xFF gives 0x00FF.
  const Case cases[] = {
      {{}, 0},
      {{0x34}, 0x34},
      {{0x34, 0x12}, 0x1234},
      {{0x34, 0x12, 0x01}, 0x1235},
      {{0xFF, 0xFF, 0x02, 0x00}, 0x0001},
      {{0x00, 0x80, 0x00, 0x80, 0xFF}, 0x00FF},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckSum16(c.bytes.data(), static_cast<u32>(c.bytes.size())), c.sum);
}

TEST(TablesChecks, EntryPointCheckAndConversion) {
  ktr::sim::EntryPoint2 ep2;
  ep2.table_length = 0x1234;
  ep2.table_address = 0xCAFE0;
  ep2.structure_count = 9;
  ep2.max_structure_size = 0x44;
  Bytes good = ep2.bytes();
  EXPECT_EQ(VerifySmbiosEntryPointStructure(good.data()), TRUE);
  SMBIOSTableInfo info{};
  ProcessSmbiosEntryPointStructure(good.data(), &info);
  EXPECT_EQ(info.majorVersion, 2);
  EXPECT_EQ(info.minorVersion, 8);
  EXPECT_EQ(info.structTableAddress, 0xCAFE0u);
  EXPECT_EQ(info.structTableLength, 0x1234);
  EXPECT_EQ(info.numStructs, 9);
  EXPECT_EQ(info.maxStructSize, 0x44);
  // Filling in the fields does not mark the table as present; that flag is still FALSE after the
  // conversion.
  EXPECT_EQ(info.smbiosPresent, FALSE);

  // The 31 bytes held cover at most a length byte of 31.
  ep2.length = 32;
  EXPECT_EQ(VerifySmbiosEntryPointStructure(ep2.bytes().data()), FALSE);

  ktr::sim::EntryPoint3 ep3;
  ep3.major = 3;
  ep3.minor = 4;
  ep3.doc_revision = 1;
  ep3.table_max_size = 0x00012345;
  ep3.table_address = 0x1'2345'6000ull;
  Bytes b3 = ep3.bytes();
  // The 64-bit form is shorter than the 31 bytes the check works on. The padding also gives the
  // converted fields up to b3[29] room in the vector.
  b3.resize(31, 0);
  ASSERT_EQ(VerifySmbiosEntryPointStructure(b3.data()), TRUE);
  EXPECT_EQ(b3[6], 3);
  EXPECT_EQ(b3[7], 4);
  EXPECT_EQ(b3[10], 1);
  // The check has rewritten b3 in place to the older layout. Its length field has 16 bits, so
  // 0x00012345 is cut to 0x2345.
  EXPECT_EQ(b3[22] | b3[23] << 8, 0x2345);
  // The address 0x123456000 does not fit in 32 bits and becomes 0 instead of being cut to
  // 0x23456000.
  EXPECT_EQ(b3[24] | b3[25] | b3[26] | b3[27], 0);
  EXPECT_EQ(b3[28] | b3[29], 0);

  ep3.length = 23;
  Bytes shortLength = ep3.bytes();
  shortLength.resize(31, 0);
  EXPECT_EQ(VerifySmbiosEntryPointStructure(shortLength.data()), FALSE);
  ep3.length = 24;
  ep3.wrong_checksum = true;
  Bytes badSum = ep3.bytes();
  badSum.resize(31, 0);
  EXPECT_EQ(VerifySmbiosEntryPointStructure(badSum.data()), FALSE);

  // "_SM_" without "_DMI" is neither kind.
  ktr::sim::EntryPoint2 noDmi;
  noDmi.intermediate_anchor = "_SM3_";
  EXPECT_EQ(VerifySmbiosEntryPointStructure(noDmi.bytes().data()), FALSE);
  EXPECT_EQ(VerifySmbiosEntryPointStructure(nullptr), FALSE);
}

TEST(TablesChecks, RoutingTable) {
  ktr::sim::PirTable pir;
  EXPECT_EQ(VerifyPciIrqTable(pir.bytes().data()), TRUE);
  ktr::sim::PirTable header;
  // Without a slot the table is just its 32-byte header, which is refused; the 48 bytes accepted
  // above are the header and one 16-byte slot.
  header.slots = 0;
  EXPECT_EQ(VerifyPciIrqTable(header.bytes().data()), FALSE);
  SMBIOSTableInfo info{};
  ProcessPciIrqTable(pir.bytes().data(), &info, 0xF1230);
  EXPECT_EQ(info.pciIrqTablePresent, TRUE);
  EXPECT_EQ(info.pciIrqTableAddress, 0xF1230u);
  EXPECT_EQ(info.pciIrqTableSize, 48u);
  EXPECT_EQ(VerifyPciIrqTable(nullptr), FALSE);
}

TEST(TablesChecks, RciTableAndEntryLengths) {
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable a, b;
  a.body = {1, 2, 3};
  b.long_length = true;
  b.body.assign(17, 9);
  rci.sub_tables = {a, b};
  Bytes table = rci.bytes();
  EXPECT_EQ(VerifyRciGlobalHeader(table.data()), TRUE);
  EXPECT_EQ(VerifyRciTable(table.data()), TRUE);
  EXPECT_EQ(GetRCITableHeaderLength(table.data()), 30u);
  // Each sub-table here is 12 bytes longer than its body: 12 + 3 = 15 puts the second one at 30 +
  // 15 = 45, and 12 + 17 = 29.
  EXPECT_EQ(GetRCITableHeaderLength(table.data() + 30), 15u);
  EXPECT_EQ(GetRCITableHeaderLength(table.data() + 45), 29u);
  EXPECT_EQ(GetRCITableHeaderLength(nullptr), 0u);
  EXPECT_EQ(VerifyRciGlobalHeader(nullptr), FALSE);
  EXPECT_EQ(VerifyRciTable(nullptr), FALSE);

  RCITableInfo info;
  // A non-zero fill shows up any byte that InitRCITableInfo leaves alone.
  std::memset(&info, 0xAA, sizeof info);
  InitRCITableInfo(&info);
  RCITableInfo zero{};
  EXPECT_EQ(0, std::memcmp(&info, &zero, sizeof info));
  ktr::sim::RciEntry entry;
  entry.byte6 = 0x77;
  entry.table_address = 0x00ABCDEF;
  // Set beforehand to prove that a good table clears an earlier invalid mark.
  info.rciInvalid = TRUE;
  EXPECT_EQ(ProcessRCIInfo(&info, entry.bytes().data(), table.data()), 0);
  EXPECT_EQ(info.rciPresent, TRUE);
  EXPECT_EQ(info.rciInvalid, FALSE);
  EXPECT_EQ(info.entryByte6, 0x77);
  EXPECT_EQ(info.tableAddress, 0x00ABCDEFu);
  EXPECT_EQ(info.totalLength, table.size());
  // Two sub-tables give 3, one more than were added.
  EXPECT_EQ(info.subTableCount, 3);

  ktr::sim::RciTable header = rci;
  header.first_word = 1;
  EXPECT_EQ(VerifyRciGlobalHeader(header.bytes().data()), FALSE);
}

}  // namespace

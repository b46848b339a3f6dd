// Structures by type, handle and context, strings and tokens, through the
// request path.
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

// Checks lookups of SMBIOS structures, strings and tokens against a simulated device that serves a
// table built in memory. The builder gives back each structure's offset, and the tests derive
// expected bytes, sizes and addresses from these offsets. In the structure lookups, size goes in
// as the buffer's capacity and comes back as the structure's size. The expected statuses are 0 for
// success, -1 for not found or a failed request, 2 for a bad argument or too little room, and 7
// for no table.
constexpr u32 kTableAddress = 0x000F1000;

// BIOS (type 0), system (type 1, the largest), two enclosures (type 3), end.
struct SampleTable {
  SampleTable() {
    // The difference of two neighbouring offsets is a whole structure with its strings. This one
    // takes 19 bytes: a 4-byte header, 4 data bytes, two strings with their NULs (6 + 4) and the
    // closing NUL.
    bios = table.add(0, 0x0000, {0x01, 0x02, 0x00, 0xF0}, {"Maker", "A09"});
    system = table.add(1, 0x0100, std::vector<u8>(23, 0x11), {"Maker", "Server 9000", "1.0", "SVC1234"});
    enclosure0 = table.add(3, 0x0300, {0x01, 0x17, 0x00, 0x00, 0x02}, {"Maker", "ENC-A"});
    enclosure1 = table.add(3, 0x0301, {0x01, 0x17, 0x00, 0x00, 0x02}, {"Maker", "ENC-B"});
    end = table.add(127, 0x7F00, {});
  }
  SmbiosTableBuilder table;
  u32 bios, system, enclosure0, enclosure1, end;
};

class StructAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    device.set_smbios_table(kTableAddress, sample.table.bytes(), sample.table.count(), sample.table.largest());
  }
  std::vector<u8> expected(u32 offset, u32 next) const { return sample.table.structure(offset, next - offset); }

  SampleTable sample;
  FirmwareDevice device;
};

TEST_F(StructAccess, ByTypeAndInstanceCopiesTheStructureWithItsStrings) {
  struct Case {
    u8 type;
    u16 instance;
    u32 from, to;
  };
  // Instances count from 0 within their type, not within the table.
  const Case cases[] = {{0, 0, sample.bios, sample.system},
                        {1, 0, sample.system, sample.enclosure0},
                        {3, 0, sample.enclosure0, sample.enclosure1},
                        {3, 1, sample.enclosure1, sample.end}};
  for (const Case& c : cases) {
    // The fill value lets the last check see a write just past the structure.
    std::vector<u8> buffer(512, 0xEE);
    u16 size = static_cast<u16>(buffer.size());
    ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, c.type, c.instance, 0), 0) << int(c.type);
    std::vector<u8> want = expected(c.from, c.to);
    ASSERT_EQ(size, want.size());
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + size), want);
    EXPECT_EQ(buffer[size], 0xEE);
  }
}

TEST_F(StructAccess, TheLargestStructureFillsItsWindowAndIsWhole) {
  // The type 1 structure is the largest: its string set ends exactly at the
  // end of its window.
  ASSERT_EQ(sample.enclosure0 - sample.system, sample.table.largest());
  std::vector<u8> buffer(sample.table.largest());
  u16 size = sample.table.largest();
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 1, 0, 0), 0);
  EXPECT_EQ(size, sample.table.largest());

  SMBIOSStructCtx contexts[8];
  u32 count = 8;
  ASSERT_EQ(SMBIOSEnumCtx(contexts, &count, 0, 0), 0);
  u16 byCtx = sample.table.largest();
  EXPECT_EQ(SMBIOSFindStructByCtx(&contexts[1], &byCtx, buffer.data()), 0);
  EXPECT_EQ(byCtx, sample.table.largest());
}

TEST_F(StructAccess, ByHandle) {
  std::vector<u8> buffer(512);
  u16 size = 512;
  // A 0 in the third argument selects by handle, where 1 selects by type and instance.
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, 0x0301), 0);
  EXPECT_EQ(size, sample.end - sample.enclosure1);
  EXPECT_EQ(buffer[0], 3);
  // The hit has put 22 into size, so the capacity is set again; a miss leaves it alone.
  size = 512;
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 0, 0, 0, 0x4444), -1);
  EXPECT_EQ(size, 512);
}

TEST_F(StructAccess, FindingTheNthStructureCostsOneRequest) {
  std::vector<u8> buffer(512);
  for (int lookup = 0; lookup < 2; ++lookup) {
    u16 size = 512;
    device.reset_counts();
    ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 3, 1, 0), 0);
    EXPECT_EQ(device.requests(22), 1u);
    EXPECT_EQ(device.total_requests(), 1u);
  }
}

TEST_F(StructAccess, MissingInstanceAndSmallBuffers) {
  std::vector<u8> buffer(512, 0xEE);
  u16 size = 512;
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 1, 1, 0), -1);
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 9, 0, 0), -1);
  const u16 structSize = static_cast<u16>(sample.enclosure1 - sample.enclosure0);
  size = structSize - 1;
  // One byte short of the 22 needed. The refusal leaves size at 21, so the caller does not learn
  // the needed size from it.
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 3, 0, 0), 2);
  EXPECT_EQ(size, structSize - 1);
  EXPECT_EQ(buffer[0], 0xEE);
  size = structSize;
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 3, 0, 0), 0);
  EXPECT_EQ(SMBIOSGetStruct(nullptr, buffer.data(), 1, 3, 0, 0), 2);
  EXPECT_EQ(SMBIOSGetStruct(&size, nullptr, 1, 3, 0, 0), 2);
}

TEST_F(StructAccess, NoTableAndEmptyTable) {
  std::vector<u8> buffer(64);
  u16 size = 64;
  SMBIOSStructCtx contexts[4];
  u32 count = 4;
  SMBIOSStructCtx context = {kTableAddress, {0, 0, 0, 0}};

  // Byte 0 of the record says whether a table is present.
  auto record = device.smbios_record;
  record[0] = 0;
  device.set_smbios_record(record);
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 0, 0, 0), 7);
  EXPECT_EQ(SMBIOSEnumCtx(contexts, &count, 0, 0), 7);
  EXPECT_EQ(SMBIOSFindStructByCtx(&context, &size, buffer.data()), 7);

  // Bytes 10 and 11 hold the structure count. A present table with count 0 is no error: a lookup
  // finds nothing and enumeration succeeds, even with capacity 0.
  record[0] = 1;
  record[10] = record[11] = 0;
  device.set_smbios_record(record);
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 0, 0, 0), -1);
  count = 0;
  EXPECT_EQ(SMBIOSEnumCtx(contexts, &count, 0, 0), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(device.requests(22), 0u);
}

TEST_F(StructAccess, EnumerationListsAddressesAndHeaders) {
  SMBIOSStructCtx contexts[8] = {};
  u32 count = 8;
  ASSERT_EQ(SMBIOSEnumCtx(contexts, &count, 0, 0), 0);
  ASSERT_EQ(count, 5u);
  const u32 offsets[] = {sample.bios, sample.system, sample.enclosure0, sample.enclosure1, sample.end};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(contexts[i].address, kTableAddress + offsets[i]);
    EXPECT_EQ(std::memcmp(contexts[i].header, sample.table.bytes().data() + offsets[i], 4), 0);
  }
  count = 8;
  ASSERT_EQ(SMBIOSEnumCtx(contexts, &count, 1, 3), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(contexts[1].address, kTableAddress + sample.enclosure1);
  count = 4;  // one less than the table holds
  // Capacity is measured against all five structures, not the two that match, so 4 is refused and
  // count stays as it was.
  EXPECT_EQ(SMBIOSEnumCtx(contexts, &count, 1, 3), 2);
  EXPECT_EQ(count, 4u);
}

TEST_F(StructAccess, FetchByContextAndStaleContexts) {
  SMBIOSStructCtx contexts[8];
  u32 count = 8;
  ASSERT_EQ(SMBIOSEnumCtx(contexts, &count, 0, 0), 0);
  std::vector<u8> buffer(512);
  for (u32 i = 0; i < count; ++i) {
    u16 size = 512;
    ASSERT_EQ(SMBIOSFindStructByCtx(&contexts[i], &size, buffer.data()), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), contexts[i].header, 4), 0);
  }
  SMBIOSStructCtx stale = contexts[2];
  // This is the high byte of the handle, so 0x0300 becomes 0x0200 while the address still points
  // at a real structure. The header in a context must match the one in the table.
  stale.header[3] ^= 1;
  u16 size = 512;
  EXPECT_EQ(SMBIOSFindStructByCtx(&stale, &size, buffer.data()), -1);
  // An address below the table start is a bad argument (2), while one beyond its end, even with a
  // plausible type 3 header, is merely not found (-1).
  SMBIOSStructCtx before = {kTableAddress - 1, {0, 0, 0, 0}};
  EXPECT_EQ(SMBIOSFindStructByCtx(&before, &size, buffer.data()), 2);
  SMBIOSStructCtx beyond = {kTableAddress + 0x10000, {3, 9, 0, 3}};
  EXPECT_EQ(SMBIOSFindStructByCtx(&beyond, &size, buffer.data()), -1);
  size = 5;
  EXPECT_EQ(SMBIOSFindStructByCtx(&contexts[2], &size, buffer.data()), 2);
  EXPECT_EQ(size, 5);
}

TEST_F(StructAccess, TableInformationAndVersion) {
  FERXModuleContextData* record = pMHCDG;
  std::memset(record->smbiosTableInfo, 0, sizeof record->smbiosTableInfo);
  ASSERT_EQ(SMBIOSGetTableInfo(), 0);
  EXPECT_EQ(std::memcmp(record->smbiosTableInfo, device.smbios_record.data(), 28), 0);
  u8 major = 0, minor = 0;
  EXPECT_EQ(GetSMBIOSVersion(&major, &minor), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 7);
  device.refuse_at = 1;
  EXPECT_EQ(SMBIOSGetTableInfo(), -1);
}

TEST(SmbiosVCmd, PresetsAndReportsTheCommandStatus) {
  FirmwareDevice device;
  u8 buffer[48] = {};
  buffer[12] = 0;
  // The caller's buffer holds 0 at offset 12, so a result of -1 shows that the call put its own
  // failure status there before sending.
  device.other = [](u32, u8*, u32, u32) { return 1; };  // carried out, status left as it was
  EXPECT_EQ(SMBIOSVCmd(45, buffer, 48, 48), -1);
  EXPECT_EQ(ktr::request::load32(buffer, 16), 45u);
  device.other = nullptr;
  EXPECT_EQ(SMBIOSVCmd(45, buffer, 48, 48), -1);
  EXPECT_EQ(static_cast<s32>(ktr::request::load32(buffer, 8)), -1);
  EXPECT_EQ(static_cast<s32>(ktr::request::load32(buffer, 12)), -1);
  EXPECT_EQ(SMBIOSVCmd(21, buffer, 48, 48), 0);
  EXPECT_EQ(SMBIOSVCmd(21, nullptr, 48, 48), -1);
}

TEST(SmbiosVCmd, WithoutARequestFunctionFails) {
  FirmwareDevice device;
  pfnUHDeviceIOControlG = nullptr;
  u8 buffer[48] = {};
  // The buffer starts zeroed, so the -1 at offset 8 is written even when no request can be sent.
  EXPECT_EQ(SMBIOSVCmd(21, buffer, 48, 48), -1);
  EXPECT_EQ(static_cast<s32>(ktr::request::load32(buffer, 8)), -1);
}

TEST(SmbiosFindString, NumbersStepThroughTheStringSet) {
  // Byte 1 gives the formatted length 5, so "AB" starts at offset 5, "C" at 8, and the closing NUL
  // is at 10. Number 3 lands on that NUL; number 4 would start at 11, which is the size, and gives
  // null.
  const u8 structure[] = {1, 5, 0, 1, 7, 'A', 'B', 0, 'C', 0, 0};
  u16 size = sizeof structure;
  EXPECT_EQ(SMBIOSFindString(0, &size, structure), nullptr);
  EXPECT_STREQ(SMBIOSFindString(1, &size, structure), "AB");
  EXPECT_STREQ(SMBIOSFindString(2, &size, structure), "C");
  // One beyond the last string: the empty string of the closing NUL.
  EXPECT_STREQ(SMBIOSFindString(3, &size, structure), "");
  EXPECT_EQ(SMBIOSFindString(4, &size, structure), nullptr);
  // Without strings, the first of the two NULs after the header serves as string 1, so the result
  // is not null.
  const u8 bare[] = {1, 4, 0, 1, 0, 0};
  u16 bareSize = sizeof bare;
  EXPECT_EQ(SMBIOSFindString(1, &bareSize, bare), reinterpret_cast<const char*>(bare + 4));
  EXPECT_STREQ(SMBIOSFindString(1, &bareSize, bare), "");
  // A formatted length past the structure, and a string set without its end.
  const u8 longer[] = {1, 40, 0, 1, 0, 0};
  EXPECT_EQ(SMBIOSFindString(1, &bareSize, longer), nullptr);
  // No NUL follows "XY", so the search for a second string must stop at the size.
  const u8 open[] = {1, 4, 0, 1, 'X', 'Y'};
  u16 openSize = sizeof open;
  EXPECT_EQ(SMBIOSFindString(2, &openSize, open), nullptr);
}

// A token structure with the given entries, closed by 0xFFFF when asked.
std::vector<u8> token_structure(const std::vector<std::array<u8, 5>>& entries, bool closed) {
  // These 8 bytes follow the 4-byte header, so entries start at offset 12. Each takes 5 bytes and
  // begins with its token number, low byte first.
  std::vector<u8> formatted = {0x70, 0x00, 0x71, 0x00, 1, 0x10, 0x20, 0x21};
  for (const auto& entry : entries) formatted.insert(formatted.end(), entry.begin(), entry.end());
  if (closed) formatted.insert(formatted.end(), {0xFF, 0xFF, 0, 0, 0});
  return formatted;
}

TEST(SmbiosFindToken, SearchesTheFirstSixteenTokenStructures) {
  SmbiosTableBuilder table;
  table.add(212, 0xD400, token_structure({}, true));  // no tokens: the search goes on
  table.add(212, 0xD401, token_structure({{{0x5C, 0x00, 0x40, 0xFE, 0x01}}, {{0x5D, 0x00, 0x41, 0xFD, 0x02}}}, true));
  // Brings the count to sixteen, handles 0xD400 to 0xD40F, so the next structure falls just
  // outside the search.
  for (u16 i = 2; i < 16; ++i) table.add(212, static_cast<u16>(0xD400 + i), token_structure({}, true));
  table.add(212, 0xD410, token_structure({{{0x77, 0x00, 0x50, 0x00, 0x01}}}, false));  // the 17th
  FirmwareDevice device;
  device.set_smbios_table(kTableAddress, table.bytes(), table.count(), table.largest());

  std::vector<u8> buffer(table.largest());
  u16 size = table.largest();
  u8* entry = nullptr;
  ASSERT_EQ(SMBIOSFindToken(0x5D, &size, buffer.data(), &entry), 0);
  // The header (4), the fixed bytes (8) and the first entry (5) put token 0x5D at offset 17. The
  // result points into the caller's buffer.
  EXPECT_EQ(entry, buffer.data() + 17);
  EXPECT_EQ(entry[2], 0x41);
  EXPECT_EQ(ktr::request::load16(buffer.data(), 2), 0xD401);
  size = table.largest();
  EXPECT_EQ(SMBIOSFindToken(0x77, &size, buffer.data(), &entry), -1);
  size = table.largest();
  EXPECT_EQ(SMBIOSFindToken(0x5E, &size, buffer.data(), &entry), -1);
}

TEST(SmbiosFindToken, AnEntryCutOffByTheStructureEndIsNotRead) {
  SmbiosTableBuilder table;
  // One whole entry, then the first byte of a second one: with the closing
  // NULs the second entry has three bytes inside the structure.
  std::vector<u8> formatted = token_structure({{{0x01, 0x00, 0x40, 0xFE, 0x01}}}, false);
  formatted.push_back(0x5C);
  table.add(212, 0xD400, formatted);
  ASSERT_EQ(table.largest(), 20);
  FirmwareDevice device;
  device.set_smbios_table(kTableAddress, table.bytes(), table.count(), table.largest());
  std::vector<u8> buffer(table.largest());
  u16 size = table.largest();
  u8* entry = nullptr;
  // The second entry starts at offset 17 of 20 and reads 0x5C, 0, 0, so its number alone would
  // match. An entry counts only when all 5 of its bytes lie inside the structure.
  EXPECT_EQ(SMBIOSFindToken(0x5C, &size, buffer.data(), &entry), -1);
}

}  // namespace

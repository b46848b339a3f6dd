// MP configuration table lookups, the cached information and the CPU
// number/position bitmap.
#include <ktrbas/firmware/mptable.h>
#include <ktrbas/firmware/smbios_cmd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_device.h"

namespace {

namespace rq = ktr::request;
using ktr::testkit::FirmwareDevice;

// Tests add entries to an MpMachine, install() places the table at this address, and the library
// finds it through the copy of the address at offset 4 of the MP record.
constexpr u32 kConfigTable = 0x9FC00;

// A configuration table: the 44-byte header, base entries, extended entries.
struct MpMachine {
  std::vector<u8> base;
  std::vector<u8> extended;
  // Counts base entries only; ext() leaves it alone.
  u16 entries = 0;

  void processor(u8 apicId) {
    // Byte 0 stays 0, the processor type. Processor entries take 20 bytes and the other base types
    // 8, so a walk must choose its step by type.
    std::vector<u8> entry(20, 0);
    entry[1] = apicId;
    entry[3] = 1;
    base.insert(base.end(), entry.begin(), entry.end());
    ++entries;
  }
  void other(u8 type, u8 marker = 0) {
    // The marker fills the entry before the type replaces byte 0, so a test can recognise the
    // entry by byte 1.
    std::vector<u8> entry(8, marker);
    entry[0] = type;
    base.insert(base.end(), entry.begin(), entry.end());
    ++entries;
  }
  void ext(u8 type, u8 length) {
    // The length must be at least 2, because the type and the length are written into the entry
    // itself.
    std::vector<u8> entry(length, 0xE0);
    entry[0] = type;
    entry[1] = length;
    extended.insert(extended.end(), entry.begin(), entry.end());
  }
  // A count of 0xFFFF stands for the number of entries added, so that value itself cannot be
  // declared.
  void install(FirmwareDevice& device, u8 systemId = 0x80, u8 feature1 = 0, u16 count = 0xFFFF) {
    std::vector<u8> table(44, 0);
    std::memcpy(table.data(), "PCMP", 4);
    table.insert(table.end(), base.begin(), base.end());
    // Taken before the extended entries are appended, and it includes the header: one processor
    // gives 44 + 20 = 64.
    u16 baseLength = static_cast<u16>(table.size());
    table.insert(table.end(), extended.begin(), extended.end());
    device.place(kConfigTable, table);
    device.mp_record = {};
    rq::store16(device.mp_record.data(), 0, 1);
    device.mp_record[2] = 1;
    device.mp_record[3] = 4;
    rq::store32(device.mp_record.data(), 4, kConfigTable);
    rq::store16(device.mp_record.data(), 12, baseLength);
    rq::store16(device.mp_record.data(), 14, static_cast<u16>(extended.size()));
    rq::store16(device.mp_record.data(), 18, count == 0xFFFF ? entries : count);
    device.mp_record[20] = feature1;
    device.host_sys_info[0] = systemId;
    // Must come after the record is filled in; a test that edits mp_record later has to call it
    // again.
    device.cache_records();
  }
};

TEST(MpLookup, BaseEntriesByTypeAndInstance) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(0);
  mp.other(1, 0x11);
  mp.processor(6);
  mp.other(2, 0x22);
  mp.other(1, 0x12);
  mp.install(device);
  std::vector<u8> buffer(32, 0);
  u16 size = 32;
  // Instances count from zero within one type, so instance 1 is the processor with ID 6, past the
  // type 1 entry between the two.
  ASSERT_EQ(MPSFindBCTEntryByType(0, 1, &size, buffer.data()), 0);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(buffer[1], 6);
  // The size is both the room offered and the length returned, so it has to be reset before each
  // search.
  size = 32;
  ASSERT_EQ(MPSFindBCTEntryByType(1, 1, &size, buffer.data()), 0);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(buffer[1], 0x12);
  size = 32;
  EXPECT_EQ(MPSFindBCTEntryByType(1, 2, &size, buffer.data()), -1);
  // One byte short of a processor entry: the call fails with 2 and leaves the size as it was.
  size = 19;
  EXPECT_EQ(MPSFindBCTEntryByType(0, 0, &size, buffer.data()), 2);
  EXPECT_EQ(size, 19);
  EXPECT_EQ(MPSFindBCTEntryByType(0, 0, nullptr, buffer.data()), 2);
}

TEST(MpLookup, AnUnknownBaseEntryTypeEndsEverySearchThatReachesIt) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(0);
  // Base entries carry no length byte, so nothing tells a walk how far to step over an unknown
  // type. The processor behind it is out of reach.
  mp.other(7);
  mp.processor(1);
  mp.install(device);
  std::vector<u8> buffer(32);
  u16 size = 32;
  EXPECT_EQ(MPSFindBCTEntryByType(0, 0, &size, buffer.data()), 0);
  EXPECT_EQ(MPSFindBCTEntryByType(0, 1, &size, buffer.data()), -1);
  EXPECT_EQ(MPSFindBCTEntryByType(4, 0, &size, buffer.data()), -1);
}

TEST(MpLookup, ExtendedEntries) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(0);
  mp.ext(128, 8);
  mp.ext(129, 20);
  mp.ext(128, 6);
  mp.install(device);
  std::vector<u8> buffer(32);
  u16 size = 32;
  // The second type 128 entry is reached by stepping over 8 and then 20 bytes, using each entry's
  // own length byte.
  ASSERT_EQ(MPSFindEXTEntryByType(128, 1, &size, buffer.data()), 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(buffer[0], 128);
  size = 19;
  EXPECT_EQ(MPSFindEXTEntryByType(129, 0, &size, buffer.data()), 2);
  size = 32;
  EXPECT_EQ(MPSFindEXTEntryByType(128, 2, &size, buffer.data()), -1);
}

TEST(MpLookup, MalformedExtendedTables) {
  struct Case {
    const char* what;
    std::vector<std::pair<u8, u8>> entries;
    s32 status;
  };
  // A zero length could never advance the walk and has its own status, 9. An entry longer than the
  // remaining area ends the search with -1, even though its type is the one wanted.
  const Case cases[] = {
      {"zero length", {{128, 8}, {130, 0}}, 9},
      {"entry past the end", {{128, 8}, {129, 40}}, -1},
      {"none", {}, -1},
  };
  for (const Case& c : cases) {
    FirmwareDevice device;
    MpMachine mp;
    mp.processor(0);
    for (auto [type, length] : c.entries) {
      // ext() cannot build these two shapes: a zero length would leave no bytes to write to, and
      // the overlong entry must store only 4 of the 40 bytes it claims.
      if (length == 0) {
        mp.extended.insert(mp.extended.end(), {type, 0, 0, 0});
      } else if (length > 20) {
        mp.extended.insert(mp.extended.end(), {type, length, 0, 0});
      } else {
        mp.ext(type, length);
      }
    }
    mp.install(device);
    std::vector<u8> buffer(64);
    u16 size = 64;
    EXPECT_EQ(MPSFindEXTEntryByType(129, 0, &size, buffer.data()), c.status) << c.what;
  }
}

TEST(CpuBitmap, BySystemFamily) {
  struct Case {
    u8 systemId;
    std::vector<u8> apicIds;
    u32 bitmap;
  };
  // System 0x80 sets the bit of each APIC ID, modulo 32: 0, 1 and 6 give 0x43, and 33 gives bit 1.
  // Systems 0x6E and 0x5A count positions, so two processors with ID 9 still give 3. With no
  // processor at all, 0x80 gives 1.
  const Case cases[] = {
      {0x80, {0, 1, 6}, 0x43}, {0x6E, {0, 1, 6}, 7}, {0x5A, {9, 9}, 3},       {0x65, {0, 3}, 3},
      {0x65, {1, 2}, 0},       {0x80, {}, 1},        {0x80, {33}, 1u << 1}, {0x80, {31}, 0x80000000u},
  };
  for (const Case& c : cases) {
    FirmwareDevice device;
    MpMachine mp;
    for (u8 id : c.apicIds) mp.processor(id);
    mp.other(1);
    mp.install(device, c.systemId);
    EXPECT_EQ(InitCPUNumPosBitmap(), 0);
    u32 bitmap = 0xDEAD;
    EXPECT_EQ(GetCPUNumPosBitmap(&bitmap), 0);
    EXPECT_EQ(bitmap, c.bitmap) << std::hex << int(c.systemId);
  }
}

TEST(CpuBitmap, NoTableAndDefaultConfigurations) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(5);
  // A nonzero feature byte selects a default configuration. The bitmap is then 3 without any table
  // read, although the installed processor 5 would have given 0x20.
  mp.install(device, 0x80, 5);
  device.reset_counts();
  InitCPUNumPosBitmap();
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 3u);
  EXPECT_EQ(device.requests(24), 0u);
  device.mp_record[0] = 0;
  device.cache_records();
  InitCPUNumPosBitmap();
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 1u);
}

TEST(CpuBitmap, AtMostSixtyFourProcessorsAndOneWalk) {
  FirmwareDevice device;
  MpMachine mp;
  // More than the limit of 64. Without the limit the walk would take 140 reads, and a second walk
  // would double the count.
  for (int i = 0; i < 70; ++i) mp.processor(static_cast<u8>(i));
  mp.install(device, 0x6E);
  device.reset_counts();
  InitCPUNumPosBitmap();
  EXPECT_EQ(pMHCDG->cpuNumPosBitmap, 0xFFFFFFFFu);
  // One type read and one entry read per processor.
  EXPECT_EQ(device.requests(24), 128u);
}

TEST(MpCommands, InformationAndEntries) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(2);
  mp.ext(128, 8);
  mp.install(device);
  SMBIOSCmdBlock info{};
  info.command = 60;
  EXPECT_EQ(SMBIOSProcessCommand(&info), 0);
  EXPECT_EQ(std::memcmp(info.parameters, device.mp_record.data(), 26), 0);

  std::vector<u8> buffer(32);
  for (u32 code : {61u, 62u}) {
    SMBIOSCmdBlock entry{};
    entry.command = code;
    u8* b = reinterpret_cast<u8*>(&entry);
    b[8] = code == 61 ? 0 : 128;
    rq::store16(b, 11, 32);
    rq::store32(b, 13, static_cast<u32>(reinterpret_cast<uintptr_t>(buffer.data())));
    EXPECT_EQ(SMBIOSProcessCommand(&entry), 0);
    EXPECT_EQ(rq::load16(b, 11), code == 61 ? 20 : 8);
  }

  // With no table, command 60 still succeeds but writes only the leading zero word, so the 0x77
  // filler survives from byte 2. Commands 61 and 62 fail with 7.
  device.mp_record[0] = 0;
  device.cache_records();
  SMBIOSCmdBlock absent{};
  absent.command = 60;
  std::memset(absent.parameters, 0x77, sizeof absent.parameters);
  EXPECT_EQ(SMBIOSProcessCommand(&absent), 0);
  EXPECT_EQ(rq::load16(absent.parameters, 0), 0);
  EXPECT_EQ(absent.parameters[2], 0x77);
  SMBIOSCmdBlock entry{};
  entry.command = 61;
  EXPECT_EQ(SMBIOSProcessCommand(&entry), 7);
  entry.command = 62;
  EXPECT_EQ(SMBIOSProcessCommand(&entry), 7);
}

TEST(MpCache, TableInformationRequest) {
  FirmwareDevice device;
  MpMachine mp;
  mp.processor(0);
  mp.install(device);
  // Cleared so that the match below can only come from the new request.
  std::memset(pMHCDG->mpTableInfo, 0, 26);
  EXPECT_EQ(MPSGetTableInfoStruct(), 0);
  EXPECT_EQ(std::memcmp(pMHCDG->mpTableInfo, device.mp_record.data(), 26), 0);
  device.refuse_at = 1;
  EXPECT_EQ(MPSGetTableInfoStruct(), -1);
  const u8 bytes[] = {0x10, 0x20, 0xF0};
  // The sum is 0x120, and only its low byte is kept.
  EXPECT_EQ(CheckSumu8(bytes, 3), 0x20);
}

}  // namespace

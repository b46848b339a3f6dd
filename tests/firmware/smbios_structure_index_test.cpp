// Lookups by type and instance and by handle read the table with one request
// and use the structure index only to bound that read: whatever the index
// holds, every lookup gives what the walk of one window per structure gives
// on the table as it is now.
#include <ktrbas/firmware/smbios.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "testkit/fwsmbios_device.h"
#include "testkit/fwsmbios_table.h"

namespace {

using ktr::testkit::FirmwareDevice;
using ktr::testkit::SmbiosTableBuilder;

constexpr u32 kTableAddress = 0x000F2000;

struct Outcome {
  s32 status;
  u16 size;
  std::vector<u8> bytes;
  bool operator==(const Outcome&) const = default;
};

// The lookups a service makes: every type and instance that may be there,
// and every handle that may be there.
struct Lookup {
  u16 mode;
  u8 type;
  u16 instance;
  u16 handle;
};

std::vector<Lookup> lookups() {
  std::vector<Lookup> all;
  for (u8 type : {0, 1, 3, 4, 127, 200}) {
    for (u16 instance = 0; instance < 3; ++instance) all.push_back({1, type, instance, 0});
  }
  for (u16 handle : {0x0000, 0x0100, 0x0300, 0x0301, 0x0400, 0x7F00, 0x1234}) all.push_back({0, 0, 0, handle});
  return all;
}

Outcome fetch(const Lookup& l, u16 capacity) {
  std::vector<u8> buffer(capacity, 0xEE);
  u16 size = capacity;
  s32 status = SMBIOSGetStruct(&size, buffer.data(), l.mode, l.type, l.instance, l.handle);
  if (status == 0) buffer.resize(size);
  return {status, size, buffer};
}

// The same lookup with the device refusing every read longer than one
// window: the walk of one request per structure.
Outcome fetch_by_windows(FirmwareDevice& device, const Lookup& l, u16 capacity, u16 largest) {
  device.longest_table_read = largest;
  Outcome outcome = fetch(l, capacity);
  device.longest_table_read = 0;
  return outcome;
}

SmbiosTableBuilder sample(const std::string& asset = "Asset", u16 enclosureHandle = 0x0300, u8 thirdType = 3,
                          u32* cpu = nullptr) {
  SmbiosTableBuilder table;
  table.add(0, 0x0000, {1, 2, 0, 0xF0}, {"Quon", "A01"});
  table.add(1, 0x0100, std::vector<u8>(23, 0x42), {"Quon", "Tarnholme", "SN-77Q"});
  table.add(thirdType, enclosureHandle, {1, 0x17, 0, 0, 2}, {asset});
  table.add(3, 0x0301, {1, 0x17, 0, 0, 2}, {"Rear"});
  u32 cpuOffset = table.add(4, 0x0400, std::vector<u8>(12, 7), {"CPU 1"});
  if (cpu != nullptr) *cpu = cpuOffset;
  table.add(127, 0x7F00, {});
  return table;
}

void expect_same_as_windows(FirmwareDevice& device, u16 largest, const char* what) {
  for (const Lookup& l : lookups()) {
    SCOPED_TRACE(std::string(what) + ": mode " + std::to_string(l.mode) + " type " + std::to_string(l.type) +
                 " instance " + std::to_string(l.instance) + " handle " + std::to_string(l.handle));
    Outcome indexed = fetch(l, 256);
    EXPECT_EQ(indexed, fetch_by_windows(device, l, 256, largest));
    // A buffer one byte short of the structure: 2, nothing copied.
    if (indexed.status == 0) {
      Outcome shortBuffer = fetch(l, static_cast<u16>(indexed.size - 1));
      EXPECT_EQ(shortBuffer.status, 2);
      EXPECT_EQ(shortBuffer, fetch_by_windows(device, l, static_cast<u16>(indexed.size - 1), largest));
    }
  }
}

// The firmware rewrites the table in place (its address and recorded length
// stay) after the index was made from the table as it was.
TEST(StructureIndex, ATableRewrittenInPlaceGivesWhatTheWalkGives) {
  struct Case {
    const char* what;
    SmbiosTableBuilder rewritten;
  };
  const Case cases[] = {
      {"a longer string: the later structures move on", sample("Asset tag written by the management controller")},
      {"a shorter string: the later structures move back", sample("A")},
      {"a handle moved to another structure", sample("Asset", 0x0301)},
      {"an earlier structure now of the wanted type", sample("Asset", 0x0300, 4)},
      {"a handle that is now on two structures", sample("Asset", 0x0400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareDevice device;
    SmbiosTableBuilder before = sample();
    // Room for the longest rewrite: the recorded length stays as it is.
    std::vector<u8> bytes = before.bytes();
    bytes.resize(bytes.size() + 64, 0);
    device.set_smbios_table(kTableAddress, bytes, before.count(), 96);
    for (const Lookup& l : lookups()) fetch(l, 256);

    std::vector<u8> after = c.rewritten.bytes();
    after.resize(bytes.size(), 0);
    device.smbios_table = after;
    expect_same_as_windows(device, 96, "rewritten");
  }
}

TEST(StructureIndex, TheRewrittenStructureIsReadFresh) {
  FirmwareDevice device;
  SmbiosTableBuilder before = sample();
  std::vector<u8> bytes = before.bytes();
  bytes.resize(bytes.size() + 32, 0);
  device.set_smbios_table(kTableAddress, bytes, before.count(), 96);
  u8 buffer[256];
  u16 size = sizeof buffer;
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer, 0, 0, 0, 0x0400), 0);

  u32 cpu = 0;
  SmbiosTableBuilder after = sample("Asset tag 0042", 0x0300, 3, &cpu);
  std::vector<u8> rewritten = after.bytes();
  rewritten.resize(bytes.size(), 0);
  device.smbios_table = rewritten;
  size = sizeof buffer;
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer, 0, 0, 0, 0x0400), 0);
  EXPECT_EQ(std::vector<u8>(buffer, buffer + size), after.structure(cpu, 4 + 12 + 6 + 1));  // "CPU 1" and the two NULs
  size = sizeof buffer;
  ASSERT_EQ(SMBIOSGetStruct(&size, buffer, 1, 3, 0, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer) + 9), "Asset tag 0042");
}

// Random damage, and random counts and largest sizes in the record: the
// lookups over one read and over one window per structure agree.
TEST(StructureIndex, DamagedTablesGiveWhatTheWalkGives) {
  const SmbiosTableBuilder sound = sample();
  std::mt19937 random(20270104);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FirmwareDevice device;
    std::vector<u8> table = sound.bytes();
    u16 count = static_cast<u16>(1 + random() % 8);
    u16 largest = static_cast<u16>(4 + random() % (sound.largest() + 8));
    device.set_smbios_table(kTableAddress, table, count, largest);
    // An index of the sound table, then the damage.
    for (const Lookup& l : lookups()) fetch(l, 256);
    int damage = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < damage; ++i) table[random() % table.size()] = static_cast<u8>(random());
    device.smbios_table = table;
    expect_same_as_windows(device, largest, "damaged");
    if (::testing::Test::HasFailure()) break;
  }
}

// Four structures of one size; the handle wanted is on the second, or on
// the fourth.
SmbiosTableBuilder same_sizes(bool wantedLast) {
  SmbiosTableBuilder table;
  const u16 handles[] = {1, static_cast<u16>(wantedLast ? 3 : 0x77), static_cast<u16>(wantedLast ? 4 : 3),
                         static_cast<u16>(wantedLast ? 0x77 : 4)};
  for (u16 handle : handles) table.add(0x90, handle, std::vector<u8>(8, 1), {"Quon"});
  table.add(127, 0x7F00, {});
  return table;
}

// The index is the table's that was attached: reading the table information
// again (what an attach does) drops it, and a lookup that finds the table
// changed under it reads the whole table again and indexes it anew.
TEST(StructureIndex, ReadingTheTableInformationAgainDropsTheIndex) {
  const SmbiosTableBuilder before = same_sizes(false), after = same_sizes(true);
  ASSERT_EQ(before.bytes().size(), after.bytes().size());
  FirmwareDevice device;
  u8 buffer[64];
  auto fetch_wanted = [&] {
    u16 size = sizeof buffer;
    device.reset_counts();
    EXPECT_EQ(SMBIOSGetStruct(&size, buffer, 0, 0, 0, 0x77), 0);
    EXPECT_EQ(buffer[2], 0x77);
    return device.requests(22);
  };
  struct Case {
    const char* what;
    bool attachAgain;
    u32 requests;
  };
  // Without the attach the index still says the second structure: the read
  // up to it falls short, and the whole table is read after it.
  for (const Case& c : {Case{"attached again", true, 1}, Case{"rewritten unseen", false, 2}}) {
    SCOPED_TRACE(c.what);
    device.set_smbios_table(kTableAddress, before.bytes(), before.count(), before.largest());
    EXPECT_EQ(fetch_wanted(), 1u);
    device.smbios_table = after.bytes();
    if (c.attachAgain) {
      ASSERT_EQ(SMBIOSGetTableInfo(), 0);
    }
    EXPECT_EQ(fetch_wanted(), c.requests);
    EXPECT_EQ(fetch_wanted(), 1u) << "indexed again";
  }
}

SmbiosTableBuilder table_of(u32 count) {
  SmbiosTableBuilder table;
  for (u32 i = 0; i + 1 < count; ++i) {
    table.add(static_cast<u8>(i % 100), static_cast<u16>(i), std::vector<u8>(12, static_cast<u8>(i)),
              {"Quon", "Item " + std::to_string(i)});
  }
  table.add(127, 0xFEFF, {});
  return table;
}

TEST(StructureIndex, EveryStructureOfALargeTableCostsOneRequest) {
  constexpr u32 kCount = 400;
  SmbiosTableBuilder table = table_of(kCount);
  FirmwareDevice device;
  device.set_smbios_table(kTableAddress, table.bytes(), table.count(), table.largest());
  std::vector<u8> buffer(table.largest());
  u16 size = 0;
  struct Pass {
    const char* what;
    Lookup (*lookup)(u32 n);
  };
  const Pass passes[] = {
      {"by type and instance", [](u32 n) { return n + 1 == kCount ? Lookup{1, 127, 0, 0}
                                                                  : Lookup{1, static_cast<u8>(n % 100),
                                                                           static_cast<u16>(n / 100), 0}; }},
      {"by handle", [](u32 n) { return Lookup{0, 0, 0, static_cast<u16>(n + 1 == kCount ? 0xFEFF : n)}; }},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.what);
    device.reset_counts();
    for (u32 n = 0; n < kCount; ++n) {
      Lookup l = pass.lookup(n);
      size = static_cast<u16>(buffer.size());
      ASSERT_EQ(SMBIOSGetStruct(&size, buffer.data(), l.mode, l.type, l.instance, l.handle), 0) << n;
      ASSERT_EQ(buffer[0], n + 1 == kCount ? 127 : n % 100);
    }
    EXPECT_EQ(device.requests(22), kCount);
    EXPECT_EQ(device.total_requests(), kCount);
  }
  // A structure that is not there: one read of the whole table.
  device.reset_counts();
  size = static_cast<u16>(buffer.size());
  EXPECT_EQ(SMBIOSGetStruct(&size, buffer.data(), 1, 200, 0, 0), -1);
  EXPECT_EQ(device.total_requests(), 1u);
  // An enumeration: one read.
  device.reset_counts();
  std::vector<SMBIOSStructCtx> contexts(kCount);
  u32 listed = kCount;
  ASSERT_EQ(SMBIOSEnumCtx(contexts.data(), &listed, 0, 0), 0);
  EXPECT_EQ(listed, kCount);
  EXPECT_EQ(device.total_requests(), 1u);
}

// The index lives in the buffer of the lookup that read the whole table, so
// a lookup makes one allocation, indexing or not, and its failure is the
// lookup's own out-of-memory status.
TEST(StructureIndex, ExhaustedMemoryFailsTheLookupAlone) {
  SmbiosTableBuilder table = sample();
  FirmwareDevice device;
  device.set_smbios_table(kTableAddress, table.bytes(), table.count(), table.largest());
  std::vector<Outcome> expected;
  for (const Lookup& l : lookups()) expected.push_back(fetch_by_windows(device, l, 256, table.largest()));
  const Outcome noMemory{-1, 256, std::vector<u8>(256, 0xEE)};
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with the index" : "before the index");
    if (!indexed) device.set_smbios_table(kTableAddress, table.bytes(), table.count(), table.largest());
    Outcome outcome;
    u32 needed = ktr::test::sweep_allocation_failures([&] { outcome = fetch(lookups()[3], 256); },
                                                      [&](u32) { EXPECT_EQ(outcome, noMemory); });
    EXPECT_EQ(needed, 1u);
    EXPECT_EQ(outcome, expected[3]);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fetch(lookups()[i], 256), expected[i]) << i;
  }
}

}  // namespace

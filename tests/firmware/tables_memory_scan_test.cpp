// The memory scan of the BIOS window: entry points, the other tables' anchors
// and what the attach leaves in the records and the device context.
#include <gtest/gtest.h>

#include <ktrbas/firmware/tables.h>

#include <cerrno>
#include <cstring>

#include "firmware/memory_scan.h"
#include "support/alloc_fault.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::sim::EntryPoint2;
using ktr::sim::SmbiosTable;
using ktr::testkit::FirmwareMachine;

// Places firmware tables in simulated memory, scans it and checks the records. Most tests go
// through SMBIOSAttach; those about a failed scan or its status call ScanFirmwareSegment directly
// with 0xF0000, so that the result is that of one window. The entry point decides the return
// value, while the routing table, MP and RCI results show up in their own records. For this reason
// the tests of those tables also place a good SMBIOS table and expect 0 even when the other table
// is bad. Each case builds a new FirmwareMachine, so no records carry over.
SmbiosTable three_structures() {
  SmbiosTable table;
  table.add(ktr::sim::bios_information("Quon", "2.4.1"))
      .add(ktr::sim::system_information("Quon", "X224"))
      .end_of_table();
  return table;
}

TEST(TablesMemoryScan, FindsEntryPointAndWalksItsTable) {
  FirmwareMachine m;
  SmbiosTable table = three_structures();
  // The entry point lies in the window but its table far above it, so the table needs a read of
  // its own.
  EntryPoint2 ep = m.firmware.smbios(table, 0xF0A10, 0x7FF0000);
  ASSERT_EQ(SMBIOSAttach(), 0);
  const SMBIOSTableInfo& info = m.records().smbiosInfo;
  EXPECT_EQ(info.smbiosPresent, TRUE);
  EXPECT_EQ(info.majorVersion, 2);
  EXPECT_EQ(info.minorVersion, 8);
  EXPECT_EQ(info.structTableAddress, 0x7FF0000u);
  EXPECT_EQ(info.structTableLength, table.length());
  // The end-of-table structure is counted along with the two added before it.
  EXPECT_EQ(info.numStructs, 3);
  EXPECT_EQ(info.maxStructSize, ep.max_structure_size);
  // Measured during the walk, unlike maxStructSize, which repeats what the entry point claims.
  EXPECT_EQ(info.largestStructSize, table.largest_structure());
  EXPECT_EQ(info.reserved, 0);
  EXPECT_EQ(ktr::fw::smbios_access_mode(), SMBIOS_ACCESS_PHYSICAL_MEMORY);
  ktr::sim::Bytes bytes = ep.bytes();
  EXPECT_EQ(0, std::memcmp(m.records().entryPoint, bytes.data(), SMBIOS_ENTRY_POINT_SIZE));
  // The context holds the same records, byte for byte.
  EXPECT_EQ(0, std::memcmp(m.context.smbiosTableInfo, &info, sizeof info));
  EXPECT_EQ(0, std::memcmp(m.context.mpTableInfo, &m.records().mpInfo, sizeof(MPTableInfo)));
  EXPECT_EQ(0, std::memcmp(m.context.hostInfo, &m.records().hostInfo, sizeof(HostInfo)));
  EXPECT_EQ(0, std::memcmp(m.context.rciTableInfo, &m.records().rciInfo, sizeof(RCITableInfo)));
}

// The scan does not stop at the first match. The second table has two structures against three in
// the first, so the count also shows which one was walked.
TEST(TablesMemoryScan, LaterValidEntryPointReplacesTheEarlier) {
  FirmwareMachine m;
  SmbiosTable first = three_structures();
  SmbiosTable second;
  second.add(ktr::sim::system_information("Quon", "T1")).end_of_table();
  m.firmware.smbios(first, 0xF0100, 0x80000);
  m.firmware.smbios(second, 0xF8000, 0x81000);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().smbiosInfo.structTableAddress, 0x81000u);
  EXPECT_EQ(m.records().smbiosInfo.numStructs, 2);
}

// A later entry point whose table cannot be read does not replace one whose
// table was walked: the table information names the table it describes.
TEST(TablesMemoryScan, LaterEntryPointWithUnreadableTableKeepsTheWalkedOne) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures(), 0xF0100, 0x80000);
  SmbiosTable second;
  second.add(ktr::sim::system_information("Quon", "T1")).end_of_table();
  m.firmware.smbios(second, 0xF8000, 0x81000);
  // The hole covers the second table but not its entry point, which still passes its own checks in
  // the window.
  m.firmware.holes().unreadable(0x81000, 0x1000);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().smbiosInfo.structTableAddress, 0x80000u);
  EXPECT_EQ(m.records().smbiosInfo.numStructs, 3);
  EXPECT_EQ(m.records().smbiosInfo.structTableLength, three_structures().length());
}

TEST(TablesMemoryScan, OnlyEntryPointWithUnreadableTableFindsNothing) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures(), 0xF0100, 0x80000);
  m.firmware.holes().unreadable(0x80000, 0x1000);
  // A valid entry point is not enough: with its table unreadable the scan returns the same -1 as
  // when no entry point exists.
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), -1);
  EXPECT_EQ(m.records().smbiosInfo.smbiosPresent, FALSE);
}

// One way to spoil a valid entry point. A null intermediate keeps the anchor the builder sets by
// itself.
struct EntryPointCase {
  const char* name;
  uint8_t length;
  bool wrong_checksum;
  bool wrong_intermediate;
  const char* intermediate;
  bool accepted;
};

// A case prints as its name: GoogleTest would otherwise dump the record's
// bytes, padding included.
void PrintTo(const EntryPointCase& c, std::ostream* os) { *os << c.name; }

// Has no state of its own; each test builds its machine from the parameter.
class TablesEntryPointInWindow : public ::testing::TestWithParam<EntryPointCase> {};

TEST_P(TablesEntryPointInWindow, AcceptedOnlyWhenValid) {
  const EntryPointCase& c = GetParam();
  FirmwareMachine m;
  SmbiosTable table = three_structures();
  // Starts from an entry point that fits the table, so that a rejection comes from the fields
  // changed below.
  EntryPoint2 ep = EntryPoint2::for_table(table, 0x80000);
  ep.length = c.length;
  ep.wrong_checksum = c.wrong_checksum;
  ep.wrong_intermediate_checksum = c.wrong_intermediate;
  if (c.intermediate != nullptr) ep.intermediate_anchor = c.intermediate;
  m.firmware.smbios(ep, table, 0xF2000);
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), c.accepted ? 0 : -1);
  EXPECT_EQ(m.records().smbiosInfo.smbiosPresent, c.accepted ? TRUE : FALSE);
}

// Length 32 is accepted here although the exported check refuses it, because the window supplies
// the bytes past the 31 that check holds. Length 30 is below the full structure and is refused.
// The names become parts of test names, so they must be made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TablesEntryPointInWindow,
    ::testing::Values(EntryPointCase{"valid31", 31, false, false, nullptr, true},
                      EntryPointCase{"length30", 30, false, false, nullptr, false},
                      EntryPointCase{"length32", 32, false, false, nullptr, true},
                      EntryPointCase{"badChecksum", 31, true, false, nullptr, false},
                      EntryPointCase{"badIntermediate", 31, false, true, nullptr, false},
                      EntryPointCase{"noDmiAnchor", 31, false, false, "_XMI_", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TablesMemoryScan, EntryPointInTheLastStepOfTheWindowIsNotReadPastTheWindow) {
  FirmwareMachine m;
  SmbiosTable table = three_structures();
  ktr::sim::Bytes ep = EntryPoint2::for_table(table, 0x80000).bytes();
  // The last 16 bytes of the window hold the start of a valid entry point;
  // the rest lies above the window and must not be looked at.
  m.firmware.bytes(0xFFFF0, ep);
  // The table is in place and readable, so the entry point crossing the end of the window is what
  // makes the scan return -1.
  m.firmware.bytes(0x80000, table.bytes());
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), -1);
}

TEST(TablesMemoryScan, RoutingTableIsCheckedAndRecorded) {
  struct Case {
    unsigned slots;
    uint8_t major, minor;
    std::optional<uint16_t> size_field;
    bool wrong_checksum;
    bool accepted;
  };
  // An empty size field lets the builder work out the size from the slots. Two slots make 64
  // bytes, so the claimed 56 fails. A size of 0xFFF0 from 0xFDF00 would end at 0x10DEF0, past the
  // window's end at 0x100000.
  const Case cases[] = {
      {1, 1, 0, std::nullopt, false, true},   // 48 bytes, version 1.0
      {0, 1, 0, std::nullopt, false, false},  // 32 bytes: no slot
      {1, 2, 0, std::nullopt, false, false},
      {1, 1, 1, std::nullopt, false, false},
      {1, 1, 0, std::nullopt, true, false},
      {2, 1, 0, uint16_t{56}, false, false},  // not a multiple of 16
      {1, 1, 0, uint16_t{0xFFF0}, false, false},  // runs past the window
  };
  for (const Case& c : cases) {
    FirmwareMachine m;
    m.firmware.smbios(three_structures());
    ktr::sim::PirTable pir;
    pir.slots = c.slots;
    pir.major = c.major;
    pir.minor = c.minor;
    pir.size_field = c.size_field;
    pir.wrong_checksum = c.wrong_checksum;
    m.firmware.pir(pir, 0xFDF00);
    // A refused routing table does not make the attach fail.
    ASSERT_EQ(SMBIOSAttach(), 0);
    const SMBIOSTableInfo& info = m.records().smbiosInfo;
    SCOPED_TRACE(c.slots * 100 + c.major * 10 + c.minor);
    EXPECT_EQ(info.pciIrqTablePresent, c.accepted ? TRUE : FALSE);
    if (c.accepted) {
      EXPECT_EQ(info.pciIrqTableAddress, 0xFDF00u);
      EXPECT_EQ(info.pciIrqTableSize, 48u);
    }
  }
}

TEST(TablesMemoryScan, MpFloatingPointerAndConfigurationHeaderInTheWindow) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  ktr::sim::MpConfigTable config;
  // Three processors lead to an entryCount of 4 below, and a single one gives 2 in
  // ConfigurationHeaderChecks, so the builder adds one more base entry.
  config.processors = {{0}, {1}, {6}};
  config.oem_table_pointer = 0x1234;
  config.oem_table_size = 0x20;
  config.extended = {{0x80, {1, 2, 3, 4, 5, 6}}};
  ktr::sim::MpFloatingPointer pointer;
  // Zero in the first feature byte means that a configuration table is present; another value
  // would name a default configuration.
  pointer.features[0] = 0;
  pointer.features[1] = 0x80;
  pointer.features[4] = 0x5A;
  m.firmware.mp(config, 0xF6000, pointer, 0xF5F00);
  ASSERT_EQ(SMBIOSAttach(), 0);
  const MPTableInfo& mp = m.records().mpInfo;
  EXPECT_EQ(mp.mpPresent, TRUE);
  EXPECT_EQ(mp.filled, 1);
  EXPECT_EQ(mp.specRevision, 4);
  EXPECT_EQ(mp.configTableAddress, 0xF6000u);
  EXPECT_EQ(mp.oemTablePointer, 0x1234u);
  EXPECT_EQ(mp.baseTableLength, config.base_length());
  // One type byte, one length byte and six bytes of data make the 8.
  EXPECT_EQ(mp.extendedTableLength, 8);
  EXPECT_EQ(mp.oemTableSize, 0x20);
  EXPECT_EQ(mp.entryCount, 4);
  // The four bytes form a little-endian number: 0x80 in the second one gives 0x8000. The fifth
  // byte, features[4], is kept apart.
  EXPECT_EQ(mp.featureBytes1To4, 0x8000u);
  EXPECT_EQ(mp.featureByte5, 0x5A);
  EXPECT_EQ(mp.reserved, 0);
}

TEST(TablesMemoryScan, FloatingPointerChecks) {
  struct Case {
    uint8_t revision;
    bool wrong_checksum;
    uint32_t config;
    uint8_t feature1;
    bool accepted;
  };
  // Revisions 1 and 4 pass and 2 does not. A zero configuration address is refused unless the
  // first feature byte names a default configuration, as 5 does in the last row; the address
  // recorded is then 0.
  const Case cases[] = {
      {1, false, 0x9F000, 0, true}, {4, false, 0x9F000, 0, true}, {2, false, 0x9F000, 0, false},
      {4, true, 0x9F000, 0, false}, {4, false, 0, 0, false},       {4, false, 0, 5, true},
  };
  for (const Case& c : cases) {
    FirmwareMachine m;
    m.firmware.smbios(three_structures());
    ktr::sim::MpFloatingPointer pointer;
    pointer.revision = c.revision;
    pointer.wrong_checksum = c.wrong_checksum;
    pointer.features[0] = c.feature1;
    pointer.config_address = c.config;
    // No configuration table is placed at 0x9F000, so a valid floating pointer is enough by itself
    // to set mpPresent.
    m.firmware.bytes(0xF5F00, pointer.bytes());
    ASSERT_EQ(SMBIOSAttach(), 0);
    SCOPED_TRACE(testing::Message() << int(c.revision) << c.wrong_checksum << c.config << int(c.feature1));
    EXPECT_EQ(m.records().mpInfo.mpPresent, c.accepted ? TRUE : FALSE);
    if (c.accepted) {
      EXPECT_EQ(m.records().mpInfo.configTableAddress, c.config);
    }
  }
}

// The configuration table header is only taken for a table when it passes
// the MP specification's checks.
TEST(TablesMemoryScan, ConfigurationHeaderChecks) {
  struct Case {
    uint8_t revision;
    bool wrong_checksum;
    bool accepted;
  };
  for (const Case& c : {Case{4, false, true}, Case{1, false, true}, Case{3, false, false}, Case{4, true, false}}) {
    FirmwareMachine m;
    m.firmware.smbios(three_structures());
    ktr::sim::MpConfigTable config;
    config.revision = c.revision;
    config.wrong_checksum = c.wrong_checksum;
    config.processors = {{0}};
    // There is no floating pointer in this test: the header found in the window has to set
    // mpPresent by itself.
    m.firmware.bytes(0xF6000, config.bytes());
    ASSERT_EQ(SMBIOSAttach(), 0);
    EXPECT_EQ(m.records().mpInfo.mpPresent, c.accepted ? TRUE : FALSE) << int(c.revision) << c.wrong_checksum;
    // A refused header leaves the count at 0, so nothing from it reaches the record.
    EXPECT_EQ(m.records().mpInfo.entryCount, c.accepted ? 2 : 0);
  }
}

TEST(TablesMemoryScan, ConfigurationHeaderAtTheWindowsEndIsNotReadPastIt) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  ktr::sim::MpConfigTable config;
  config.processors = {{0}};
  // Just 16 bytes are left in the window here, fewer than the 44 of the header.
  m.firmware.bytes(0xFFFF0, config.bytes());
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().mpInfo.mpPresent, FALSE);
}

TEST(TablesMemoryScan, FloatingPointerOutsideTheWindowWithoutChecks) {
  struct Case {
    const char* name;
    uint16_t ebda_segment;
    uint16_t base_kib;
    uint32_t pointer_at;
    bool found;
  };
  // The EBDA segment is shifted by four bits: 0x9FC0 becomes 0x9FC00. The second row puts the
  // pointer in the last 16 bytes of base memory, at 0x9FBF0. The third finds nothing in the EBDA
  // at 0x9E000 and goes on to the last KiB of 512 KiB, at 0x7FC00. In the last row the pointer
  // lies in neither area.
  const Case cases[] = {
      {"ebda", 0x9FC0, 639, 0x9FC00 + 0x40, true},
      {"lastKiBOfBaseMemory", 0, 639, 639 * 1024 - 1024 + 0x3F0, true},
      {"ebdaEmptyThenBaseMemory", 0x9E00, 512, 512 * 1024 - 1024, true},
      {"nowhere", 0x9FC0, 0, 0x70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.smbios(three_structures());
    m.firmware.ebda_segment(c.ebda_segment);
    m.firmware.base_memory_kib(c.base_kib);
    ktr::sim::MpFloatingPointer pointer;
    pointer.config_address = 0x9FD00;
    pointer.revision = 7;          // no revision check out there
    pointer.wrong_checksum = true;  // nor a checksum check
    m.firmware.bytes(c.pointer_at, pointer.bytes());
    ASSERT_EQ(SMBIOSAttach(), 0);
    EXPECT_EQ(m.records().mpInfo.mpPresent, c.found ? TRUE : FALSE);
    if (c.found) {
      EXPECT_EQ(m.records().mpInfo.configTableAddress, 0x9FD00u);
      EXPECT_EQ(m.records().mpInfo.specRevision, 7);
    }
  }
}

TEST(TablesMemoryScan, RciEntryAndTable) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  ktr::sim::RciTable rci;
  ktr::sim::RciSubTable small;
  small.body = {1, 2, 3, 4, 5};
  ktr::sim::RciSubTable large;
  large.long_length = true;
  large.body.assign(300, 0x5A);
  rci.sub_tables = {small, large};
  ktr::sim::RciEntry entry;
  entry.byte6 = 0x42;
  // The entry lies in the window and carries the address of the table, which is outside it and has
  // to be read separately.
  m.firmware.rci(rci, 0x7FE0000, entry, 0xF4010);
  ASSERT_EQ(SMBIOSAttach(), 0);
  const RCITableInfo& info = m.records().rciInfo;
  EXPECT_EQ(info.rciPresent, TRUE);
  EXPECT_EQ(info.rciInvalid, FALSE);
  EXPECT_EQ(info.entryByte6, 0x42);
  EXPECT_EQ(info.headerByte20, 0x12);
  EXPECT_EQ(info.headerByte21, 0x34);
  EXPECT_EQ(info.tableAddress, 0x7FE0000u);
  EXPECT_EQ(info.totalLength, rci.bytes().size());
  // Two sub-tables are added and 3 is reported, as in the direct check of ProcessRCIInfo.
  EXPECT_EQ(info.subTableCount, 3);
}

TEST(TablesMemoryScan, RciFailures) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since none of the lambdas below captures anything.
    void (*spoil)(ktr::sim::RciTable&, ktr::sim::RciEntry&);
    booln present;
    booln invalid;
  };
  // The flags show how far the checks got. With a bad entry, or a total length too large to read,
  // both stay FALSE. A header refused for its first word or a zero total length is invalid and not
  // present. Once the header passes, the table counts as present, and a wrong sum, count or
  // sub-table length marks it invalid. A total of 12, less than the 30-byte header, belongs to
  // this last group.
  const Case cases[] = {
      {"badTableSum", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.wrong_checksum = true; }, TRUE, TRUE},
      {"headerFirstWordNotZero", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.first_word = 1; }, FALSE, TRUE},
      {"zeroTotalLength", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.total_length_field = 0; }, FALSE, TRUE},
      {"countLies", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.sub_table_count_field = 3; }, TRUE, TRUE},
      {"zeroCount", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.sub_table_count_field = 0; }, TRUE, TRUE},
      {"zeroLengthSubTable",
       [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.sub_tables[0].length_field = 0; }, TRUE, TRUE},
      {"subTableSum", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.sub_tables[1].wrong_checksum = true; },
       TRUE, TRUE},
      {"totalBelowHeader", [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.total_length_field = 12; }, TRUE,
       TRUE},
      {"entrySum", [](ktr::sim::RciTable&, ktr::sim::RciEntry& e) { e.wrong_checksum = true; }, FALSE, FALSE},
      {"hugeTotalLength",
       [](ktr::sim::RciTable& t, ktr::sim::RciEntry&) { t.total_length_field = 0xFFFFFFF0u; }, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.smbios(three_structures());
    ktr::sim::RciTable rci;
    ktr::sim::RciSubTable a, b;
    a.body = {9, 9, 9, 9};
    b.body = {7, 7};
    rci.sub_tables = {a, b};
    ktr::sim::RciEntry entry;
    // Has to come before the tables are placed below, because their bytes are built from these
    // fields.
    c.spoil(rci, entry);
    m.firmware.rci(rci, 0x7FE0000, entry, 0xF4010);
    // RCI trouble of every kind listed leaves the attach's own result at 0.
    ASSERT_EQ(SMBIOSAttach(), 0);
    EXPECT_EQ(m.records().rciInfo.rciPresent, c.present);
    EXPECT_EQ(m.records().rciInfo.rciInvalid, c.invalid);
  }
}

TEST(TablesMemoryScan, NoEntryPointInTheWindowIsMinusOne) {
  FirmwareMachine m;
  // Text in the window without any entry point: the scan fails, yet what it learned about the host
  // stays in the records.
  m.firmware.text(0xF1000, "Quon System");
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), -1);
  // The maker's signature was still noted.
  EXPECT_EQ(m.records().hostInfo.makerSystem, TRUE);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 1u);
}

TEST(TablesMemoryScan, UnreadableWindowIs273) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  // The tables are in place, so the status comes from the failed open; it differs from the -1 for
  // a window that was read but held no entry point.
  m.sim.machine.faults().fail_open("/dev/mem", EACCES);
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), KTR_BIOS_WINDOW_UNREADABLE);
}

TEST(TablesMemoryScan, FailedProbeReadIs9) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  // The window's read works; the probe's read of the BIOS ID signature then
  // fails.
  m.firmware.holes().unreadable(0xFE076, 11, std::nullopt, 1);
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), KTR_DATA_ERROR);
}

TEST(TablesMemoryScan, WindowThatCannotBeAllocatedIs272) {
  FirmwareMachine m;
  m.firmware.smbios(three_structures());
  // Armed after the tables are placed, so the first allocation that fails is the scan's window
  // buffer.
  ktr::test::fail_nth_allocation(1);
  EXPECT_EQ(ktr::fw::ScanFirmwareSegment(0xF0000), KTR_OUT_OF_MEMORY);
  ktr::test::fail_nth_allocation(0);
}

}  // namespace

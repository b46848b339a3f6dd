// The model rules: the prefix table, the system ID probes, the two-byte
// system ID and the per-structure rules.
#include <gtest/gtest.h>

#include <ktrbas/firmware/model.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/memory_scan.h"
#include "firmware/model_identity.h"
#include "testkit/fwtables_machine.h"

namespace {

using ktr::fw::FirmwareBytes;
using ktr::sim::Bytes;
using ktr::testkit::FirmwareMachine;

// Checks how the model flags, family code and system ID are derived from ROM text, the BIOS
// identification area and SMBIOS structures. Flags gathers the outcome that flags_of picks from
// HostInfo and HostSysInfo, so a table row compares in one step; its values are positional: maker,
// lines A to E, family. Some tests hand their own records to a rule, while the searches and the
// attach fill the records shared by the FirmwareMachine, which must exist first.
struct Flags {
  booln maker, a, b, c, d, e;
  u32 family;
  bool operator==(const Flags&) const = default;
};

Flags flags_of(const HostInfo& h, const HostSysInfo& s) {
  return {h.makerSystem, h.productLineA, h.productLineB, h.productLineC, h.productLineD, h.productLineE, s.familyCode};
}

TEST(ModelPrefixes, TableRows) {
  struct Case {
    const char* text;
    Flags flags;
  };
  // A prefix has to match in full and in the same case, so "Tarnholm", one letter short, leaves
  // everything at zero. Text after the prefix does no harm: "Zembrolt 1650" gets family 5, as
  // plain "Zembrolt" does in the ROM search below.
  const Case cases[] = {
      {"Quon System Tarnholme", {1, 1, 0, 0, 0, 0, 2}},   {"Quon System Keldmark 2", {1, 1, 0, 0, 0, 0, 2}},
      {"Quon System Mossgarden", {1, 1, 0, 0, 0, 0, 9}},  {"Quon System Fenlowry", {1, 1, 0, 0, 0, 0, 10}},
      {"Quon System Orrinbridge", {1, 0, 1, 0, 0, 0, 3}}, {"Quon System Vastrel", {1, 0, 1, 0, 0, 0, 3}},
      {"Quon Corvantis", {1, 0, 0, 1, 0, 0, 4}},          {"Zembrolt 1650", {1, 0, 0, 1, 0, 0, 5}},
      {"Quon System Wendamir", {1, 0, 0, 0, 1, 0, 6}},    {"Quon System Solberic", {1, 0, 0, 0, 1, 0, 11}},
      {"Quon Tolvane", {1, 0, 0, 1, 0, 0, 7}},            {"Quon System Mirkald", {1, 0, 0, 0, 0, 1, 8}},
      {"Quon System Lumbrasca", {1, 0, 1, 0, 0, 0, 3}},   {"Quon System Tarnholm", {0, 0, 0, 0, 0, 0, 0}},
      {"Quon System", {0, 0, 0, 0, 0, 0, 0}},             {"quon system tarnholme", {0, 0, 0, 0, 0, 0, 0}},
      {"Zembrol", {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    HostInfo host{};
    HostSysInfo sys{};
    std::string text = c.text;
    // The view covers the characters without the closing NUL, so the classifier has to go by the
    // length alone.
    s32 result = ktr::fw::classify_system_model(
        FirmwareBytes(reinterpret_cast<const u8*>(text.data()), text.size()), host, sys);
    EXPECT_EQ(result, c.flags.maker ? 0 : -1) << c.text;
    EXPECT_EQ(flags_of(host, sys), c.flags) << c.text;
  }
}

TEST(ModelPrefixes, ExportedFormStopsAtTheTextsNul) {
  FirmwareMachine m;
  const char text[] = "Quon System Solberic";
  // This form takes no records and writes to the shared ones, which is why a machine is set up
  // first.
  EXPECT_EQ(ClassifySystemModel(reinterpret_cast<const u8*>(text)), 0);
  EXPECT_EQ(m.records().hostInfo.productLineD, TRUE);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 11u);
  // The embedded NUL leaves only "Quon Sys", which is no complete prefix.
  const char cut[] = "Quon Sys\0tem Solberic";
  EXPECT_EQ(ClassifySystemModel(reinterpret_cast<const u8*>(cut)), -1);
  EXPECT_EQ(ClassifySystemModel(nullptr), -1);
}

// A prefix that would run past the copy does not match, and the comparison
// never reads past it.
TEST(ModelPrefixes, TextAtTheEndOfTheCopy) {
  const std::string prefix = "Quon System Tarnholme";
  for (size_t keep = 0; keep <= prefix.size(); ++keep) {
    // Each copy holds exactly the kept bytes. Of the lengths 0 to 21, only the full 21 match.
    std::vector<u8> copy(prefix.begin(), prefix.begin() + static_cast<long>(keep));
    HostInfo host{};
    HostSysInfo sys{};
    EXPECT_EQ(ktr::fw::classify_system_model(FirmwareBytes(copy.data(), copy.size()), host, sys),
              keep == prefix.size() ? 0 : -1);
  }
}

TEST(ModelSignatureSearch, WindowsAndAdapterRoms) {
  struct Case {
    const char* name;
    uint32_t address;
    std::string text;
    Flags flags;
  };
  // A maker name without a known model gives family 1 and no product line. At the window's end,
  // "Quon" at 0xFFFFB is found but at 0xFFFFC it is not, although its four bytes would still fit.
  // The long name at 0xFFFF0 has only 16 bytes left in the window, so it counts as maker only.
  const Case cases[] = {
      {"modelInWindow", 0xF8000, "Quon System Solberic", {1, 0, 0, 0, 1, 0, 11}},
      {"makerOnly", 0xF8000, "Quon System 2", {1, 0, 0, 0, 0, 0, 1}},
      {"shortMaker", 0xF8000, "Quon!", {1, 0, 0, 0, 0, 0, 1}},
      {"modelInRomE", 0xE4000, "Quon Corvantis", {1, 0, 0, 1, 0, 0, 4}},
      {"modelInRomC", 0xC0010, "Zembrolt", {1, 0, 0, 1, 0, 0, 5}},
      {"lastOffsetsOfWindow", 0xFFFFC, "Quon", {0, 0, 0, 0, 0, 0, 0}},
      {"lastStartingOffset", 0xFFFFB, "Quon", {1, 0, 0, 0, 0, 0, 1}},
      {"prefixCutByWindowEnd", 0xFFFF0, "Quon System Tarnholme", {1, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.text(c.address, c.text);
    ktr::fw::ScanFirmwareSegment(0xF0000);
    EXPECT_EQ(flags_of(m.records().hostInfo, m.records().hostSysInfo), c.flags);
  }
}

TEST(ModelSignatureSearch, ModelInTheWindowSkipsTheRoms) {
  FirmwareMachine m;
  m.firmware.text(0xF8000, "Quon System Vastrel");
  // If this ROM were searched too, line E and family 8 would appear.
  m.firmware.text(0xE4000, "Quon System Mirkald");
  ktr::fw::ScanFirmwareSegment(0xF0000);
  EXPECT_EQ(m.records().hostInfo.productLineE, FALSE);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 3u);
}

TEST(ModelSignatureSearch, FirstRomWithAModelEndsTheSearch) {
  FirmwareMachine m;
  // The D segment is searched before the C segment, so its family 8 wins over family 6.
  m.firmware.text(0xD4000, "Quon System Mirkald");
  m.firmware.text(0xC4000, "Quon System Wendamir");
  ktr::fw::ScanFirmwareSegment(0xF0000);
  EXPECT_EQ(m.records().hostInfo.productLineE, TRUE);
  EXPECT_EQ(m.records().hostInfo.productLineD, FALSE);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 8u);
}

// An adapter-ROM segment that does not read is tried three times and then
// skipped; the next segment is still searched.
TEST(ModelSignatureSearch, UnreadableRomSegmentIsRetriedThenSkipped) {
  FirmwareMachine m;
  m.firmware.holes().unreadable(0xE0000, 16);
  m.firmware.text(0xD4000, "Quon Tolvane");
  ktr::fw::ScanFirmwareSegment(0xF0000);
  EXPECT_EQ(m.firmware.holes().reads_of(0xE0000), 3u);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 7u);
}

TEST(ModelSignatureSearch, RomSegmentThatReadsOnRetryIsSearched) {
  FirmwareMachine m;
  // Only the first two reads fail here, so the third succeeds and the text in this same segment is
  // found.
  m.firmware.holes().unreadable(0xE0000, 16, 2u);
  m.firmware.text(0xE4000, "Quon Tolvane");
  ktr::fw::ScanFirmwareSegment(0xF0000);
  EXPECT_EQ(m.firmware.holes().reads_of(0xE0000), 3u);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 7u);
}

TEST(ModelSignatureSearch, QuonAnchorOfTheAnchorScanIsClassified) {
  FirmwareMachine m;
  // Found by the anchor scan at a 16-byte step: both searches classify it.
  m.firmware.text(0xF8000, "Quon System Fenlowry");
  ktr::fw::ScanFirmwareSegment(0xF0000);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 10u);
}

struct ProbeCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*machine)(ktr::sim::FirmwareImage&);
  u32 family;  // set before the probes
  u8 systemId;
  u16 twoByteId;
};

TEST(ModelSystemId, Probes) {
  // The primary place accepts any value, while the one at 0xD8040 takes 0x8C but passes over 0x8D,
  // and the search moves on to 0xE8040. A system ID of 0xFE means that the real ID is in the
  // two-byte field. Family 11 needs no signature ahead of the primary byte, and family 0 ends with
  // no ID even when an identification area is present.
  const ProbeCase cases[] = {
      {"primary", [](ktr::sim::FirmwareImage& f) { f.system_id_byte(0x8C); }, 1, 0x8C, 0},
      {"primaryAnyValue", [](ktr::sim::FirmwareImage& f) { f.system_id_byte(0x33); }, 1, 0x33, 0},
      {"family11ReadsPrimaryWithoutSignature",
       [](ktr::sim::FirmwareImage& f) { f.bytes(0xFE845, {0x44}); }, 11, 0x44, 0},
      {"d8044",
       [](ktr::sim::FirmwareImage& f) {
         f.text(0xD8044, "Quon System");
         f.bytes(0xD8040, {0x8C});
         f.bios_id_area(0x1111);  // not looked for
       },
       1, 0x8C, 0},
      {"d8044WrongValueGoesOn",
       [](ktr::sim::FirmwareImage& f) {
         f.text(0xD8044, "Quon System");
         f.bytes(0xD8040, {0x8D});
         f.text(0xE8050, "Quon System");
         f.bytes(0xE8040, {0x6E});
       },
       1, 0x6E, 0},
      {"dc044", [](ktr::sim::FirmwareImage& f) { f.text(0xDC044, "Quon System"); f.bytes(0xDC040, {0x8C}); }, 1,
       0x8C, 0},
      {"dc050FourBytes", [](ktr::sim::FirmwareImage& f) { f.text(0xDC050, "Quon"); f.bytes(0xDC045, {0xB6}); }, 1,
       0xB6, 0},
      {"noPlaceThenTwoByteId", [](ktr::sim::FirmwareImage& f) { f.bios_id_area(0x0A5B); }, 1, 0xFE, 0x0A5B},
      {"familyZeroNeverReadsTwoByteId", [](ktr::sim::FirmwareImage& f) { f.bios_id_area(0x0A5B); }, 0, 0, 0},
      {"primaryFEReadsTwoByteId",
       [](ktr::sim::FirmwareImage& f) {
         f.bios_id_area(0x0777);
         f.text(0xFE076, "Quon System");
       },
       1, 0xFE, 0x0777},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    c.machine(m.firmware);
    HostInfo host{};
    HostSysInfo sys{};
    // The stale 0x99 shows that the probes overwrite both ID bytes even when they find nothing, as
    // in the family 0 row, which expects 0.
    host.systemIdByte = 0x99;
    sys.systemIdByte = 0x99;
    sys.familyCode = c.family;
    EXPECT_EQ(ProbeSystemIdBytes(&host, &sys), 0);
    EXPECT_EQ(sys.systemIdByte, c.systemId);
    EXPECT_EQ(host.systemIdByte, c.systemId);
    EXPECT_EQ(sys.twoByteSystemId, c.twoByteId);
  }
}

TEST(ModelSystemId, ProbeReadFailuresAre9) {
  // The 11 unreadable bytes are the length of "Quon System". Nothing matches at the other places,
  // so the probes do reach each of these holes.
  for (uint32_t place : {0xFE076u, 0xD8044u, 0xDC050u}) {
    FirmwareMachine m;
    m.firmware.holes().unreadable(place, 11);
    HostInfo host{};
    HostSysInfo sys{};
    sys.familyCode = 1;
    EXPECT_EQ(ProbeSystemIdBytes(&host, &sys), KTR_DATA_ERROR) << std::hex << place;
  }
  EXPECT_EQ(ProbeSystemIdBytes(nullptr, nullptr), KTR_BAD_ARGUMENT);
}

TEST(ModelSystemId, IdentificationAreaChecks) {
  using Area = ktr::sim::FirmwareImage::BiosIdArea;
  struct Case {
    const char* name;
    Area area;
    bool taken;
    u8 ext;
  };
  Area plain;
  plain.two_byte_id = 0x0C2A;
  // Each variant starts from a valid area and changes one thing, so a refused row has a single
  // cause.
  Area withExt = plain;
  withExt.extension = {0x05, 0x06};
  Area fourExt = plain;
  fourExt.extension = {1, 2, 3, 4};
  Area fiveCount = plain;
  fiveCount.extension_count = 5;
  Area badMarker = plain;
  badMarker.marker = 0xFD;
  Area badMarkerSum = plain;
  badMarkerSum.wrong_marker_sum = true;
  Area badIdSum = withExt;
  badIdSum.wrong_id_sum = true;
  // Up to four extension bytes are accepted, and the first is the one reported: 5 for {5, 6} and 1
  // for {1, 2, 3, 4}. A refused area leaves all fields at zero, including the extension byte of
  // the idSum row.
  const Case cases[] = {
      {"plain", plain, true, 0},       {"extension", withExt, true, 5}, {"fourExtensions", fourExt, true, 1},
      {"count5", fiveCount, false, 0}, {"marker", badMarker, false, 0}, {"markerSum", badMarkerSum, false, 0},
      {"idSum", badIdSum, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareMachine m;
    m.firmware.bios_id_area(c.area);
    HostInfo host{};
    HostSysInfo sys{};
    sys.familyCode = 2;
    // The call returns 0 for refused areas as well, so only the ID fields tell whether one was
    // taken.
    EXPECT_EQ(GetTwoByteSystemID(&host, &sys), 0);
    EXPECT_EQ(sys.systemIdByte, c.taken ? 0xFE : 0);
    EXPECT_EQ(host.systemIdByte, c.taken ? 0xFE : 0);
    EXPECT_EQ(sys.twoByteSystemId, c.taken ? 0x0C2A : 0);
    EXPECT_EQ(sys.systemIdExtByte, c.ext);
  }
  FirmwareMachine unreadable;
  // An area that cannot be read also ends with 0 and no ID, unlike the holes in the probe test
  // above.
  unreadable.firmware.holes().unreadable(0xFE840, 16);
  HostInfo host{};
  HostSysInfo sys{};
  sys.familyCode = 2;
  EXPECT_EQ(GetTwoByteSystemID(&host, &sys), 0);
  EXPECT_EQ(sys.systemIdByte, 0);
}

// The per-structure rules, one structure at a time, from a given system ID
// byte.
struct RuleCase {
  const char* name;
  ktr::sim::SmbiosStructure structure;
  u8 startId;
  u8 systemId;       // host system information
  u8 hostId;         // host information
  u16 twoByteId;
  Flags flags;
};

TEST(ModelStructureRules, Rules) {
  auto system = [](const std::string& product) { return ktr::sim::system_information("Quon", product); };
  auto enclosure = [](const std::string& version) { return ktr::sim::enclosure("Quon", version); };
  ktr::sim::SmbiosStructure noProduct = system("x");
  noProduct.formatted[1] = 0;  // product name string number 0
  ktr::sim::SmbiosStructure productBeyond = system("x");
  productBeyond.formatted[1] = 3;  // only two strings
  const RuleCase cases[] = {
      {"tarnholme", system("Quon Rackline Tarnholme 9"), 0, 0, 0, 0, {1, 1, 0, 0, 0, 0, 2}},
      {"tarnholmeTwoByte", system("Tarnholme"), 0xFE, 0xFE, 0, 0, {1, 1, 0, 0, 0, 0, 2}},
      {"tarnholmeWithIdKnown", system("Tarnholme"), 0x8C, 0x8C, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"otherProduct", system("Tarnholm"), 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"productNumberZero", noProduct, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"productNumberBeyond", productBeyond, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"enclosureCA", enclosure("1.0 PA[CA]"), 0, 0xCA, 0xCA, 0, {1, 1, 0, 0, 0, 0, 10}},
      {"enclosureE0", enclosure("PA[E0"), 0, 0xE0, 0xE0, 0, {1, 1, 0, 0, 0, 0, 10}},
      {"enclosureED", enclosure("xPA[ED"), 0, 0xED, 0xED, 0, {1, 1, 0, 0, 0, 0, 2}},
      {"enclosureOther", enclosure("PA[EE"), 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"enclosureAtEnd", enclosure("version PA["), 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"enclosureOneCharLeft", enclosure("PA[C"), 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"systemIdSize9", ktr::sim::system_id_structure(0x8C), 0, 0x8C, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"systemIdTwoByte", ktr::sim::system_id_structure(0xFE, 0x0B21), 0, 0xFE, 0, 0x0B21, {0, 0, 0, 0, 0, 0, 0}},
      {"systemIdWhenKnown", ktr::sim::system_id_structure(0x11), 0x22, 0x22, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
      {"ipmi", ktr::sim::ipmi_device_information(), 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.structure.bytes();
    HostInfo host{};
    HostSysInfo sys{};
    sys.systemIdByte = c.startId;
    ProcessSmbiosStructure(bytes.data(), static_cast<u32>(bytes.size()), &host, &sys);
    EXPECT_EQ(sys.systemIdByte, c.systemId);
    EXPECT_EQ(host.systemIdByte, c.hostId);
    EXPECT_EQ(sys.twoByteSystemId, c.twoByteId);
    EXPECT_EQ(flags_of(host, sys), c.flags);
  }
  EXPECT_EQ(ProcessIPMIDevInfo(), 0);
}

TEST(ModelStructureRules, TwoByteIdOnlyWhileStillZeroAndStringsInsideTheSize) {
  Bytes id = ktr::sim::system_id_structure(0xFE, 0x0B21).bytes();
  HostInfo host{};
  HostSysInfo sys{};
  // A two-byte ID is already known, so the 0x0B21 of the structure must not replace it.
  sys.twoByteSystemId = 0x0777;
  ProcessSmbiosStructure(id.data(), static_cast<u32>(id.size()), &host, &sys);
  EXPECT_EQ(sys.twoByteSystemId, 0x0777);
  // A size that cuts the product name's NUL off finds no string.
  Bytes system = ktr::sim::system_information("Quon", "Tarnholme").bytes();
  // The ID here is still 0, so the product name rule would apply if the string could be read.
  HostSysInfo fresh{};
  ProcessSmbiosStructure(system.data(), static_cast<u32>(system.size() - 3), &host, &fresh);
  EXPECT_EQ(fresh.familyCode, 0u);
  // Three bytes are less than the four-byte SMBIOS structure header. A null pointer is ignored
  // whatever size comes with it.
  ProcessSmbiosStructure(system.data(), 3, &host, &fresh);
  ProcessSmbiosStructure(nullptr, 10, &host, &fresh);
  EXPECT_EQ(fresh.familyCode, 0u);
}

// The rules see the probes' result during the attach's walk.
TEST(ModelStructureRules, WalkOfTheAttachAppliesTheRules) {
  FirmwareMachine m;
  ktr::sim::SmbiosTable table;
  // Either structure alone leads to line A and family 2, but only the enclosure's "PA[ED" can
  // supply the ID 0xED, which must reach both shared records.
  table.add(ktr::sim::system_information("Quon", "Quon Tarnholme"))
      .add(ktr::sim::enclosure("Quon", "PA[ED"))
      .end_of_table();
  m.firmware.smbios(table);
  ASSERT_EQ(SMBIOSAttach(), 0);
  EXPECT_EQ(m.records().hostSysInfo.systemIdByte, 0xED);
  EXPECT_EQ(m.records().hostInfo.systemIdByte, 0xED);
  EXPECT_EQ(m.records().hostInfo.productLineA, TRUE);
  EXPECT_EQ(m.records().hostSysInfo.familyCode, 2u);
}

}  // namespace

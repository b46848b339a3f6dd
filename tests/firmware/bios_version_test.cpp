// The BIOS version: from the BIOS information structure, from the maker's
// dotted version strings, and from the BIOS area when there is no SMBIOS
// table.
#include <ktrbas/firmware/bios.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/biosapm_update_machine.h"

namespace {

using ktr::testkit::UpdateMachine;

// Builds a simulated machine, asks GetBIOSVersion for the version, and compares the returned
// status and text. Each test sets the fields of UpdateMachine first and then calls install();
// changes to the device itself, such as a patched table byte or text placed in memory, come after
// that. Most tests go through version_of, which also watches the byte behind the buffer and turns
// a failure into a marker string. With smbios set to false, the version is expected from text in
// the segments 0xC0000 to 0xF0000 instead.
constexpr u32 kSegmentBytes = 65536;

// The four BIOS segments, readable and empty.
void place_segments(UpdateMachine& machine) {
  for (u32 segment : {0xC0000u, 0xD0000u, 0xE0000u, 0xF0000u}) {
    machine.device.place(segment, std::vector<u8>(kSegmentBytes, 0));
  }
}

// Clearing the low 16 bits of the address gives the segment, so 0xF8010 lands at offset 0x8010 of
// segment 0xF0000. The whole segment is placed, with zeros around the text. The text must end
// inside the segment, because the copy has no bound of its own.
void place_text(UpdateMachine& machine, u32 address, const std::string& text) {
  u32 segment = address & 0xF0000;
  std::vector<u8> bytes(kSegmentBytes, 0);
  std::memcpy(bytes.data() + (address - segment), text.data(), text.size());
  machine.device.place(segment, bytes);
}

// Eight spare bytes behind the buffer are filled with '#', so a write at index 64 shows up. On a
// nonzero status the result is "<unchanged:" plus the first buffer byte, which is '#' if nothing
// was written.
std::string version_of(s32& status) {
  char buffer[BIOS_VERSION_BUFFER_SIZE + 8];
  std::memset(buffer, '#', sizeof buffer);
  status = GetBIOSVersion(buffer);
  EXPECT_EQ(buffer[BIOS_VERSION_BUFFER_SIZE], '#') << "wrote past the 64-byte buffer";
  if (status != 0) return "<unchanged:" + std::string(1, buffer[0]) + ">";
  // The length is bounded because a text that fills all 64 bytes would have no NUL to stop at.
  return std::string(buffer, strnlen(buffer, BIOS_VERSION_BUFFER_SIZE));
}

TEST(BiosVersion, FromTheBiosInformationStructure) {
  UpdateMachine machine;
  machine.version = "A12";
  machine.install();
  // The start value differs from the expected one, so a leftover cannot pass the check below; the
  // failure tests start from 0 for the same reason.
  s32 status = -5;
  EXPECT_EQ(version_of(status), "A12");
  EXPECT_EQ(status, 0);
}

TEST(BiosVersion, LongSmbiosVersionIsCutTo63Characters) {
  UpdateMachine machine;
  // 63 characters and the NUL fill the 64 bytes. The cut still counts as success here, while the
  // dotted systems below fail on a text that is too long.
  machine.version = std::string(100, 'v');
  machine.install();
  s32 status = -5;
  EXPECT_EQ(version_of(status), std::string(63, 'v'));
  EXPECT_EQ(status, 0);
}

// The version is compared only when the status is 0, so failing rows leave it empty.
struct DottedCase {
  std::string smbios;
  s32 status;
  std::string version;
};

// The parameter is the system ID byte of the machine.
class DottedVersion : public ::testing::TestWithParam<u8> {};

TEST_P(DottedVersion, FourthFieldOfTheMakersVersionString) {
  // With three dots, the result is the text from the third dot up to the next dot or the end, so
  // "w.x.y.z.more" gives "z". With fewer dots the whole string is kept. The length limit applies
  // to the result: 70 or 64 characters give -1, while 63 fit together with the NUL.
  const DottedCase cases[] = {
      {"w.x.y.z.more", 0, "z"},
      {"1.2.3.45", 0, "45"},
      {"1.2", 0, "1.2"},
      // Only the dots ahead of the first space count.
      {"1.2 3.4.5", 0, "1.2 3.4.5"},
      {"a.b.c." + std::string(70, 'x'), -1, ""},
      {std::string(64, 'y'), -1, ""},
      {std::string(63, 'y'), 0, std::string(63, 'y')},
  };
  for (const DottedCase& c : cases) {
    UpdateMachine machine;
    machine.systemId = GetParam();
    machine.version = c.smbios;
    machine.install();
    s32 status = -5;
    std::string version = version_of(status);
    EXPECT_EQ(status, c.status) << c.smbios;
    if (c.status == 0) {
      EXPECT_EQ(version, c.version) << c.smbios;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MakerSystems, DottedVersion, ::testing::Values(0xE0, 0xCA, 0xED));

TEST(BiosVersion, OtherSystemsKeepTheDottedTextWhole) {
  UpdateMachine machine;
  // The same text gives "z" on the three system IDs above.
  machine.systemId = 0x7C;
  machine.version = "w.x.y.z.more";
  machine.install();
  s32 status = -5;
  EXPECT_EQ(version_of(status), "w.x.y.z.more");
}

// The BIOS information structure with the version string number given.
void install_with_version_number(UpdateMachine& machine, u8 number) {
  // The table has to be in the device before its byte can be patched.
  machine.install();
  // The version number is byte 5 of the first structure in the table.
  machine.device.smbios_table[5] = number;
}

// SMBIOS string numbers start at 1, so 0 means that the structure names no version string.
TEST(BiosVersion, VersionStringNumberZeroFails) {
  UpdateMachine machine;
  install_with_version_number(machine, 0);
  s32 status = 0;
  version_of(status);
  EXPECT_EQ(status, -1);
}

// Number 5 refers to a string the structure does not have. The status is still 0, so a caller can
// notice this only by presetting the buffer.
TEST(BiosVersion, MissingVersionStringLeavesTheBufferUnchanged) {
  UpdateMachine machine;
  install_with_version_number(machine, 5);
  char buffer[BIOS_VERSION_BUFFER_SIZE];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetBIOSVersion(buffer), 0);
  EXPECT_EQ(buffer[0], '#');
}

TEST(BiosVersion, MissingVersionStringFailsOnDottedSystems) {
  UpdateMachine machine;
  machine.systemId = 0xED;
  install_with_version_number(machine, 5);
  s32 status = 0;
  version_of(status);
  EXPECT_EQ(status, -1);
}

TEST(BiosVersion, NoBiosInformationStructureFails) {
  UpdateMachine machine;
  machine.install();
  machine.device.smbios_table[0] = 0x55;  // the first structure is no longer type 0
  s32 status = 0;
  version_of(status);
  EXPECT_EQ(status, -1);
}

TEST(BiosVersion, NullBufferFails) {
  UpdateMachine machine;
  machine.install();
  EXPECT_EQ(GetBIOSVersion(nullptr), -1);
}

TEST(BiosVersion, WithoutSmbiosFromTheVersionSignature) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.install();
  place_segments(machine);
  // The explicit length of 21 keeps the embedded NUL and the "rest" behind it in the string; the
  // version must stop at that NUL. The text goes in after the empty segments because both place
  // segment 0xF0000.
  place_text(machine, 0xF8010, std::string("BIOS Version A09\0rest", 21));
  s32 status = -5;
  EXPECT_EQ(version_of(status), "A09");
  EXPECT_EQ(status, 0);
}

TEST(BiosVersion, WithoutSmbiosFromThePlusSignature) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.install();
  place_segments(machine);
  // '{' is the character code right after 'z', so it tests the upper edge of the accepted range.
  place_text(machine, 0xE0100, "BIOS PLUS Version 1.20{tail");
  s32 status = -5;
  // The text stops at the first character outside space to 'z'.
  EXPECT_EQ(version_of(status), "1.20");
}

TEST(BiosVersion, AreaTextIsCutTo63Characters) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.install();
  place_segments(machine);
  place_text(machine, 0xD0000, "BIOS Version " + std::string(80, 'q'));
  s32 status = -5;
  EXPECT_EQ(version_of(status), std::string(63, 'q'));
}

TEST(BiosVersion, WithoutSignatureFails) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.install();
  // All four segments can be read, so the failure comes from the absent signature and not from a
  // read error.
  place_segments(machine);
  s32 status = 0;
  version_of(status);
  EXPECT_EQ(status, -1);
}

TEST(BiosVersion, FixedPlaceOfSystem6E) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.systemId = 0x6E;
  machine.install();
  // No signature is placed. The version is the three characters at 0xE8042, and the fourth, 'x',
  // must be left out.
  machine.device.place(0xE8042, {'B', '0', '4', 'x'});
  s32 status = -5;
  EXPECT_EQ(version_of(status), "B04");
  EXPECT_EQ(status, 0);
}

TEST(BiosVersion, System6EFallsBackToTheSignatureWhenItsPlaceIsUnreadable) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.systemId = 0x6E;
  machine.install();
  // Only the F segment is there, so 0xE8042 cannot be read.
  place_text(machine, 0xF0000, "BIOS Version A03");
  s32 status = -5;
  EXPECT_EQ(version_of(status), "A03");
}

TEST(BiosVersion, UnreadableVersionTextFails) {
  UpdateMachine machine;
  machine.smbios = false;
  machine.install();
  // Only the F segment is there, with the signature at its very end, so the
  // text after it cannot be read.
  std::vector<u8> segment(kSegmentBytes - 1, 0);
  std::string signature = "BIOS Version ";
  // The segment is one byte short of 64 KB, so the signature's last byte sits at 0xFFFFE and its
  // text would begin at 0xFFFFF, which is not placed.
  std::memcpy(segment.data() + segment.size() - signature.size(), signature.data(), signature.size());
  machine.device.place(0xF0000, segment);
  s32 status = 0;
  version_of(status);
  EXPECT_EQ(status, -1);
}

}  // namespace

// The decoders on their own, on structures that the simulated server does
// not have: extended size and speed forms, older and newer versions, empty
// sockets, short structures, bad string numbers. Each case is one
// structure, decoded by the tool and by dmidecode from a dump of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/temp_dir.h"
#include "tools/dmi_reference.h"

extern "C" {
#include "ktrbasctl/smbios_decode.h"
}

namespace {

using Bytes = std::vector<uint8_t>;

// The builders w, d and q lay out 2, 4 and 8 bytes low byte first, the order SMBIOS uses for
// numbers: w(0x1234) gives 34 12.
Bytes w(unsigned v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes d(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// The low half goes first, so q(0x800000000) is four zero bytes followed by 08 00 00 00.
Bytes q(uint64_t v) {
  Bytes low = d(static_cast<uint32_t>(v)), high = d(static_cast<uint32_t>(v >> 32));
  low.insert(low.end(), high.begin(), high.end());
  return low;
}
// The left side is taken by value and extended, so a chain of + builds a structure in offset order
// without changing its operands.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every structure that the tests here build carries this handle, the closing type 127 one
// included. Looking up the reference by handle therefore relies on asking dmidecode_fields for the
// one type under test.
constexpr uint16_t kHandle = 0x0042;

// The structure: header, the formatted bytes after it, the strings.
Bytes structure(uint8_t type, const Bytes& formatted, const std::vector<std::string>& strings) {
  // The length byte counts the 4 header bytes and the formatted ones but not the strings, so
  // formatted can hold at most 251 bytes.
  Bytes bytes = Bytes{type, static_cast<uint8_t>(4 + formatted.size())} + w(kHandle) + formatted;
  for (const auto& s : strings) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  // The string set ends with an empty string. With no strings at all two NULs are still needed, so
  // structure(127, {}, {}) is 7F 04 42 00 00 00. Without the second NUL a reader would look for
  // the next structure one byte too far on.
  if (strings.empty()) bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// One structure with its strings, and the SMBIOS version it is to be read as. The version matters
// as much as the bytes, since it decides how some of the fields are decoded.
struct Case {
  const char* name;
  int major, minor;
  Bytes bytes;
};

// Runs the tool's decoder on one case and returns its output split into lines, the form in which
// the tests compare it with the dmidecode reference. Output to ctl.err goes to the test's own
// stderr and is not part of the result.
std::vector<std::string> decode(const Case& c) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  Ctl ctl{};
  ctl.out = out;
  ctl.err = stderr;
  // The size passed is that of the whole structure with its strings; the formatted length is in
  // the bytes. The version is packed with the major number in the high byte, so 2.7 is 0x0207.
  smbios_decode(&ctl, c.bytes.data(), static_cast<u16>(c.bytes.size()), static_cast<u16>(c.major << 8 | c.minor));
  // Closing the stream settles text and length. The string stream below takes its own copy, so the
  // buffer can be freed before the lines are read.
  fclose(out);
  std::vector<std::string> lines;
  std::istringstream in(std::string(text, length));
  free(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// No two bytes are the same, so a wrong byte order shows. The first field reads 10325476 in
// network order and 76543210 little-endian; the cases for versions 2.4 and 3.2 use the same bytes
// to tell the two apart.
const Bytes kUuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// The formatted bytes start at offset 4, after the header. String numbers count from 1, and 0
// means no string, so 9 with three strings is a bad number. Several cases turn on a marker that
// sends the decoder to a wider field: a memory device size of 0x7FFF defers to the extended size,
// 0x8000 MB or 32 GB, and an array capacity of 0x80000000 defers to the 64-bit count of bytes. In
// the size 0x8200 the top bit means kB, giving 512 kB.
const Case kCases[] = {
    {"BIOS of a UEFI machine: no segment, ROM size in GB, no characteristics", 3, 2,
     structure(0, Bytes{1, 2} + w(0) + Bytes{3, 0xFF} + q(0x08) + Bytes{0x01, 0x1C, 0xFF, 0xFF, 1, 4} + w(0x4002),
               {"Brindle", "B.07", "02/29/2024"})},
    {"BIOS of SMBIOS 2.0: ROM size in kB, only the characteristics", 2, 0,
     structure(0, Bytes{1, 2} + w(0xE800) + Bytes{3, 0x07} + q(0x4B8F0), {"Brindle", "0.9", "01/02/1999"})},
    {"system with a UUID in network order (before 2.6), no SKU", 2, 4,
     structure(1, Bytes{1, 2, 0, 3} + kUuid + Bytes{0x09}, {"Brindle", "BX-1", "SN-1"})},
    {"system of SMBIOS 3.2, UUID little-endian", 3, 2,
     structure(1, Bytes{1, 2, 0, 3} + kUuid + Bytes{0x07, 4, 0}, {"Brindle", "BX-3", "SN-3", "SKU-3"})},
    {"system whose UUID is not present, bad string number", 2, 8,
     structure(1, Bytes{1, 2, 3, 9} + Bytes(16, 0xFF) + Bytes{0x06, 0, 0}, {"Brindle", "BX-2", "v2"})},
    {"system whose UUID is not settable", 3, 0,
     structure(1, Bytes{1, 0, 0, 0} + Bytes(16, 0) + Bytes{0x0A, 0, 0}, {"Brindle"})},
    {"baseboard without features, short", 2, 3,
     structure(2, Bytes{1, 2, 3, 4, 5, 0x00}, {"Brindle", "BB-3", "r1", "S3", "AT-3"})},
    {"blade board holding three objects", 3, 4,
     structure(2, Bytes{1, 2, 0, 0, 0, 0x1F, 3} + w(0x0301) + Bytes{0x03, 3} + w(0x0400) + w(0x1100) + w(0x1101),
               {"Brindle", "BL-9", "Slot 3"})},
    {"locked chassis with element ranges and a state out of spec", 2, 7,
     structure(3,
               Bytes{1, 0x91, 2, 3, 0, 0x07, 0x04, 0x05, 0x05} + d(0x12345678) + Bytes{0, 0, 2, 3} + Bytes{0x03, 1, 8} +
                   Bytes{0x84, 2, 2} + Bytes{4},
               {"Brindle", "C1", "CS-1", "SKU-C"})},
    {"chassis of SMBIOS 2.0", 2, 0, structure(3, Bytes{1, 0x03, 0, 0, 2}, {"Brindle", "AT-4"})},
    {"ARM processor: extended family, signature, counts above 255", 3, 3,
     structure(4,
               Bytes{1, 3, 0xFE, 2} + d(0x410FD0C1) + d(0) + Bytes{3, 0x03} + w(0) + w(3000) + w(2800) +
                   Bytes{0x41, 0x06} + w(0x0700) + w(0x0701) + w(0x0702) + Bytes{4, 0, 5, 0xFF, 0xFF, 0xFF} +
                   w(0x0204) + w(0x0101) + w(128) + w(128) + w(256),
               {"CPU0", "Brindle Silicon", "BS-128", "S-0001", "P-0001"})},
    {"ARM processor identified by its main ID register", 3, 0,
     structure(4,
               Bytes{1, 3, 0xFE, 2} + d(0x413FD0C1) + d(0) + Bytes{3, 0x88} + w(0) + w(2000) + w(2000) +
                   Bytes{0x41, 0x06} + w(0xFFFF) + w(0xFFFF) + w(0xFFFF) + Bytes{0, 0, 0, 4, 4, 4} + w(0x0004) +
                   w(0x0100),
               {"CPU1", "Brindle Silicon", "BS-4"})},
    {"AMD-layout processor: family and model from the extended bits, no flags", 2, 8,
     structure(4,
               Bytes{1, 3, 0x6B, 2} + d(0x00A20F12) + d(0) + Bytes{3, 0x02} + w(100) + w(4500) + w(0) +
                   Bytes{0x43, 0x31} + w(0xFFFF) + w(0xFFFF) + w(0xFFFF) + Bytes{0, 0, 0, 8, 8, 16} + w(0x00EC),
               {"P1", "Brindle Devices", "BD 8-Core"})},
    {"processor family 0xBE by its maker, SMBIOS 2.2 cache handles", 2, 2,
     structure(4,
               Bytes{1, 3, 0xBE, 2} + d(0) + d(0) + Bytes{3, 0x00} + w(0) + w(0) + w(0) + Bytes{0x00, 0x04} +
                   w(0xFFFF) + w(0x0710) + w(0xFFFF),
               {"Socket 0", "Some AMD Part", "Unknown"})},
    {"processor family 0x30 of SMBIOS 2.0, by its maker's name", 2, 0,
     structure(4,
               Bytes{1, 3, 0x30, 2} + d(0x0612) + d(0x0183F9FF) + Bytes{0, 0x21} + w(66) + w(200) + w(200) +
                   Bytes{0x41, 0x04},
               {"Slot 1", "intel-compatible parts"})},
    {"processor family 0xBE whose maker names no one", 2, 6,
     structure(4, Bytes{1, 3, 0xBE, 2} + d(0) + d(0) + Bytes{0, 0x00} + w(0) + w(0) + w(0) + Bytes{0x00, 0x04},
               {"Socket 0", "Some amd part"})},
    {"80386 processor of SMBIOS 2.0, status idle", 2, 0,
     structure(
         4, Bytes{1, 3, 0x05, 2} + d(0x0308) + d(0) + Bytes{0, 0x80 | 50} + w(33) + w(33) + w(33) + Bytes{0x44, 0x05},
         {"U1", "Brindle"})},
    {"memory array with its capacity in bytes", 2, 7,
     structure(16, Bytes{0xA3, 0x07, 0x04} + d(0x80000000) + w(0x1234) + w(48) + q(0x80000000000ull), {})},
    {"memory array of SMBIOS 2.1", 2, 1, structure(16, Bytes{0x03, 0x03, 0x05} + d(0x00400000) + w(0xFFFF) + w(2), {})},
    {"memory device: extended size and speeds, persistent memory", 3, 2,
     structure(17,
               w(0x1000) + w(0xFFFF) + w(72) + w(64) + w(0x7FFF) + Bytes{0x09, 0xFF, 1, 2, 0x22} + w(0x2080) +
                   w(0xFFFF) + Bytes{3, 4, 5, 6, 0x00} + d(0x8000) + w(0xFFFF) + w(1100) + w(1350) + w(1025) +
                   Bytes{0x04} + w(0x000C) + Bytes{7} + w(0x9D05) + w(0x5A01) + w(0) + w(0) + q(0) + q(0x800000000ull) +
                   q(~0ull) + q(0) + d(8000) + d(6400),
               {"DIMM 7", "Bank 3", "Brindle Memory", "M-7", "AT-7", "BM-32-DDR5", "FW 1.2"})},
    {"memory device: empty socket", 2, 7,
     structure(17,
               w(0x1000) + w(0xFFFF) + w(0) + w(0) + w(0) + Bytes{0x09, 0, 1, 2, 0x02} + w(0x0004) + w(0) +
                   Bytes{0, 0, 0, 0, 0} + d(0) + w(0),
               {"DIMM 8", "Bank 4"})},
    {"memory device: size in kB, SMBIOS 2.3", 2, 3,
     structure(17,
               w(0x1000) + w(0xFFFE) + w(32) + w(32) + w(0x8200) + Bytes{0x03, 3, 1, 0, 0x07} + w(0x0100) + w(0) +
                   Bytes{2, 0, 0, 0},
               {"SIMM 1", "Brindle"})},
    {"mapped address with equal 64-bit bounds", 2, 8,
     structure(19, d(0xFFFFFFFF) + d(0xFFFFFFFF) + w(0x1000) + Bytes{1} + q(0x200000000ull) + q(0x200000000ull), {})},
    {"mapped address in kB, below 4 GB", 2, 3, structure(19, d(0x100000) + d(0x3FFFFF) + w(0x1000) + Bytes{2}, {})},
};

TEST(Tool_smbios_fields, EachCaseMatchesDmidecode) {
  ktr::testkit::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The type 127 structure ends the table, which is why the dump is written with a count of 2.
    Bytes table = c.bytes + structure(127, {}, {});
    const std::string dump = ktr::testkit::write_dmi_dump(dir.file("case.bin"), c.major, c.minor, table, 2);
    auto reference = ktr::testkit::dmidecode_fields(dump, {c.bytes[0]});
    ktr::testkit::drop_known_differences(&reference);
    // Indexing the reference with a missing handle would create an empty entry, and a decoder that
    // printed nothing would then match it. This check rules that out.
    ASSERT_EQ(reference.count(kHandle), 1u) << "dmidecode decoded the structure";
    EXPECT_EQ(decode(c), reference[kHandle]);
  }
}

// Older tables have shorter structures: every case cut to each length
// from the header on (the strings kept) reads only the fields that length
// holds, as dmidecode does.
TEST(Tool_smbios_fields, EveryShorterFormattedAreaMatchesDmidecode) {
  ktr::testkit::TempDir dir;
  for (const Case& c : kCases) {
    // Byte 1 is the structure's own length, so it is also the offset at which its strings start.
    const size_t formatted = c.bytes[1];
    // Starts at a bare header and stops one short of the full length, which the test above covers.
    // The 9-byte chassis of SMBIOS 2.0 is cut to 4, 5, 6, 7 and 8 bytes.
    for (size_t length = 4; length < formatted; ++length) {
      SCOPED_TRACE(std::string(c.name) + ", cut to " + std::to_string(length) + " bytes");
      Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      // The length byte has to follow the cut. With the old value the strings, which now move up
      // to offset length, would be read as fields.
      cut[1] = static_cast<uint8_t>(length);
      cut.insert(cut.end(), c.bytes.begin() + static_cast<std::ptrdiff_t>(formatted), c.bytes.end());
      const Case shorter{c.name, c.major, c.minor, cut};
      Bytes table = cut + structure(127, {}, {});
      const std::string dump = ktr::testkit::write_dmi_dump(dir.file("cut.bin"), c.major, c.minor, table, 2);
      auto reference = ktr::testkit::dmidecode_fields(dump, {c.bytes[0]});
      ktr::testkit::drop_known_differences(&reference);
      // A cut may leave nothing to print. A handle missing from the reference then gives an empty
      // list, and decode must return no lines either.
      EXPECT_EQ(decode(shorter), reference[kHandle]);
    }
  }
}

// Structures of each decoded type filled with random bytes (a fixed seed;
// small values, all-ones and anything else alike) decode as dmidecode
// decodes them. The generator leaves out what newer references define and
// dmidecode 3.4 does not know yet, which this decoder names: sockets after
// 0x3F, memory types after 0x23, the thread-enabled count, the processor
// characteristics above bit 7 and structure types after 43 in a chassis.
TEST(Tool_smbios_fields, RandomStructuresMatchDmidecode) {
  ktr::testkit::TempDir dir;
  // The standard fixes the sequence of mt19937 for a given seed, so a failing round comes back on
  // each run. Adding, removing or reordering a call to random() changes all structures after it.
  std::mt19937 random(4242);
  // A quarter of the bytes are 0 to 3, which reach valid string numbers and low enumeration
  // values, a quarter are 0xFF, a common mark for unknown or absent, and the rest are any byte.
  auto byte = [&random]() -> uint8_t {
    switch (random() % 4) {
      case 0:
        return static_cast<uint8_t>(random() % 4);
      case 1:
        return 0xFF;
      default:
        return static_cast<uint8_t>(random());
    }
  };
  struct Shape {
    uint8_t type;
    uint8_t length;
  };
  // Lengths include the header. For types 2 and 3 they cover the fixed part only; the contained
  // handles and elements are added behind it below.
  const Shape shapes[] = {{0, 0x1A}, {1, 0x1B}, {2, 0x0F}, {3, 0x15}, {4, 0x32}, {16, 0x17}, {17, 0x5C}, {19, 0x1F}};
  for (int round = 0; round < 100; ++round) {
    for (const Shape& shape : shapes) {
      // s holds the header as well, so its indexes are the structure's offsets, unlike the
      // formatted bytes given to structure().
      Bytes s(shape.length);
      for (auto& b : s) b = byte();
      if (shape.type == 2) {
        // The count at 0x0E must agree with the bytes added: 0 to 2 handles of two bytes each, for
        // a length of 0x0F to 0x13.
        s[0x0E] = static_cast<uint8_t>(random() % 3);
        for (unsigned i = 0; i < 2u * s[0x0E]; ++i) s.push_back(static_cast<uint8_t>(random()));
      } else if (shape.type == 3) {
        s[0x13] = static_cast<uint8_t>(random() % 3);
        // Each contained element takes 3 bytes, matching the three bytes pushed per turn: a type,
        // a minimum and a maximum.
        s[0x14] = 3;
        for (unsigned i = 0; i < s[0x13]; ++i) {
          // Bit 7 marks a structure type, kept to 0 to 43; without it the value is a board type
          // from 0 to 9.
          s.push_back(random() % 2 ? static_cast<uint8_t>(random() % 10) : static_cast<uint8_t>(0x80 | random() % 44));
          s.push_back(byte());
          s.push_back(byte());
        }
        // This byte comes after the elements, so its offset moves with their count: 0x15 with
        // none, 0x1B with two.
        s.push_back(byte());  // the SKU number
      } else if (shape.type == 4) {
        s[0x19] = static_cast<uint8_t>(s[0x19] % 0x40);
        // This is the high byte of the characteristics word at 0x26, cleared to leave bits 0 to 7
        // alone random.
        s[0x27] = 0;
        s[0x30] = s[0x31] = 0;
      } else if (shape.type == 17) {
        s[0x12] = static_cast<uint8_t>(s[0x12] % 0x24);
      }
      // The header is written last, over random bytes. The length is taken after the tails have
      // been added and before the strings, since it counts the one and not the other.
      s[0] = shape.type;
      s[1] = static_cast<uint8_t>(s.size());
      s[2] = kHandle & 0xFF;
      s[3] = kHandle >> 8;
      // strlen + 1 copies each string with its NUL, and the push_back after the loop ends the set.
      // Two of the strings begin with maker names, for the processor families that are decoded by
      // their maker.
      for (const char* text : {"Brindle", "Intel-ish", "AMD-ish"}) s.insert(s.end(), text, text + strlen(text) + 1);
      s.push_back(0);
      // Versions run from 2.0 to 3.7. Members in braces are initialized from left to right, so the
      // order of the two random() calls is fixed.
      const Case c{"random", 2 + static_cast<int>(random() % 2), static_cast<int>(random() % 8), s};
      SCOPED_TRACE("round " + std::to_string(round) + ", type " + std::to_string(shape.type) + ", version " +
                   std::to_string(c.major) + "." + std::to_string(c.minor));
      const std::string dump =
          ktr::testkit::write_dmi_dump(dir.file("random.bin"), c.major, c.minor, s + structure(127, {}, {}), 2);
      auto reference = ktr::testkit::dmidecode_fields(dump, {shape.type});
      ktr::testkit::drop_known_differences(&reference);
      ASSERT_EQ(reference.count(kHandle), 1u);
      // An assertion instead of an expectation: the first mismatch ends the test, and the trace
      // names its round, type and version.
      ASSERT_EQ(decode(c), reference[kHandle]);
    }
  }
}

// Every value of each enumeration, in a structure whose other bytes are
// fixed, decodes as dmidecode decodes it, but for the values that newer
// references define and dmidecode 3.4 does not know yet.
TEST(Tool_smbios_fields, EveryValueOfEachEnumerationMatchesDmidecode) {
  // One field to run through its values: the structure's type and full length, and the field's
  // offset counted from the header. The range from newerFrom up to but not including newerTo is
  // skipped, so 0, 0 skips nothing.
  struct Sweep {
    uint8_t type;
    uint8_t length;
    unsigned offset;
    unsigned values;              // 0 to values - 1, a word where values > 256
    unsigned newerFrom, newerTo;  // known to this decoder only
  };
  const Sweep sweeps[] = {
      {1, 0x1B, 0x18, 256, 0, 0},            // wake-up type
      {2, 0x0F, 0x0D, 256, 0, 0},            // board type
      {3, 0x15, 0x05, 256, 0, 0},            // chassis type and lock
      {3, 0x15, 0x09, 256, 0, 0},            // chassis state
      {3, 0x15, 0x0C, 256, 0, 0},            // security status
      {4, 0x2A, 0x05, 256, 0, 0},            // processor type
      {4, 0x2A, 0x11, 256, 0, 0},            // voltage
      {4, 0x2A, 0x18, 256, 0, 0},            // status
      {4, 0x2A, 0x19, 256, 0x40, 0x100},     // socket
      {4, 0x2A, 0x28, 0x300, 0x102, 0x103},  // family, through the word
      {16, 0x17, 0x04, 256, 0, 0},           // array location
      {16, 0x17, 0x05, 256, 0, 0},           // array use
      {16, 0x17, 0x06, 256, 0, 0},           // error correction
      {17, 0x5C, 0x0E, 256, 0, 0},           // form factor
      {17, 0x5C, 0x12, 256, 0x24, 0x25},     // memory type
      {17, 0x5C, 0x28, 256, 0, 0},           // memory technology
  };
  ktr::testkit::TempDir dir;
  for (const Sweep& sweep : sweeps) {
    for (unsigned value = 0; value < sweep.values; ++value) {
      // For the socket this leaves 0 to 0x3F; for the processor family it leaves out 0x102 alone.
      if (value >= sweep.newerFrom && value < sweep.newerTo) continue;
      SCOPED_TRACE("type " + std::to_string(sweep.type) + ", offset " + std::to_string(sweep.offset) + ", value " +
                   std::to_string(value));
      // Every byte starts as 1, so string fields point at the first string. Indexes into formatted
      // are offsets less the 4 header bytes.
      Bytes formatted(sweep.length - 4u, 1);
      // The count left at 1 would announce a contained handle that lies past the structure's
      // length; the chassis count below is cleared for the same reason.
      if (sweep.type == 2) formatted[0x0E - 4] = 0;  // no contained handles
      if (sweep.type == 3) formatted[0x13 - 4] = 0;  // no contained elements
      if (sweep.type == 4) {
        // 0xFE in the family byte sends the decoder to the word at 0x28, which is how the sweep
        // gets beyond 255. Outside that sweep the word stays at 0x00B3.
        formatted[0x06 - 4] = 0xFE;  // the family in the word
        formatted[0x26 - 4] = 0x04;  // 64-bit capable, nothing above bit 7
        formatted[0x27 - 4] = 0x00;
        formatted[0x28 - 4] = 0xB3;
        formatted[0x29 - 4] = 0x00;
      }
      // The swept value goes in after the fixed bytes, so that it replaces them where they
      // overlap, as with the family word.
      formatted[sweep.offset - 4] = static_cast<uint8_t>(value);
      // The high byte belongs at offset + 1, which is index offset - 3 here. Family 0x101 thus
      // puts 01 at 0x28 and 01 at 0x29.
      if (sweep.values > 256) formatted[sweep.offset - 3] = static_cast<uint8_t>(value >> 8);
      const Case c{"sweep", 3, 0, structure(sweep.type, formatted, {"Brindle", "Intel-ish", "AMD-ish"})};
      const std::string dump =
          ktr::testkit::write_dmi_dump(dir.file("sweep.bin"), 3, 0, c.bytes + structure(127, {}, {}), 2);
      auto reference = ktr::testkit::dmidecode_fields(dump, {sweep.type});
      ASSERT_EQ(reference.count(kHandle), 1u);
      ASSERT_EQ(decode(c), reference[kHandle]);
    }
  }
}

// There is no dmidecode reference here: the decoder must print nothing at all for a length byte it
// cannot accept.
TEST(Tool_smbios_fields, StructuresShorterThanTheirHeaderDecodeNothing) {
  // A length byte below 4, or past the structure's size, is not read.
  const Bytes shortLength = {17, 3, 0x42, 0, 0, 0};
  // The length byte claims 64 bytes where the structure has 6.
  const Bytes pastSize = {17, 0x40, 0x42, 0, 0, 0};
  for (const Bytes& bytes : {shortLength, pastSize}) {
    EXPECT_TRUE(decode(Case{"", 2, 7, bytes}).empty());
  }
}

}  // namespace

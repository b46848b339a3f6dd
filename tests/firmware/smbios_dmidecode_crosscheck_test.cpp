// Every structure, handle and string the enumeration and the fetch by
// context return, compared with what dmidecode decodes from the same memory
// image.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/smbios.h>
#include <ktrbas/firmware/source.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "device/request_layout.h"
#include "testkit/fwsmbios_server.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::testkit::SimulatedServer;
namespace sim = ktr::sim;

// One MiB covers physical addresses 0 to 0xFFFFF, which takes in the BIOS area from 0xF0000 that
// dmidecode scans for the entry point when it reads an image with -d.
constexpr u32 kImageSize = 0x100000;

// One structure as dmidecode printed it. The length comes from the "Handle" line and covers the
// header and formatted bytes only, so it should equal data.size(); the strings are kept without
// their terminators.
struct Decoded {
  u16 handle = 0;
  u8 type = 0;
  u32 length = 0;
  std::vector<u8> data;
  std::vector<std::string> strings;
};

// Accepts exactly two hexadecimal digits and leaves the value untouched otherwise. The size is
// tested first so that both characters exist, and the casts keep a negative char out of isxdigit,
// where it would be undefined.
bool hex_byte(const std::string& token, u8& value) {
  if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
      !std::isxdigit(static_cast<unsigned char>(token[1]))) {
    return false;
  }
  value = static_cast<u8>(std::stoul(token, nullptr, 16));
  return true;
}

// The structures of "dmidecode -u": header and data bytes, and the strings
// from their hex lines (each string's hex ends with 00 and is followed by
// one line of its text).
std::vector<Decoded> parse_dump(const std::string& output) {
  std::vector<Decoded> decoded;
  std::istringstream lines(output);
  std::string line;
  // The section decides what a line of hex belongs to. It starts as none and goes back to none at
  // each "Handle" line, so text between that line and the next marker is ignored.
  enum { none, data, strings } section = none;
  bool skipText = false;
  std::vector<u8> pending;
  while (std::getline(lines, line)) {
    unsigned handle = 0, type = 0, length = 0;
    // Only a result of 3, with handle, type and length all converted, counts as the start of a
    // structure.
    if (std::sscanf(line.c_str(), "Handle 0x%x, DMI type %u, %u bytes", &handle, &type, &length) == 3) {
      decoded.push_back({static_cast<u16>(handle), static_cast<u8>(type), length, {}, {}});
      section = none;
      continue;
    }
    if (line.find("Header and Data:") != std::string::npos) {
      section = data;
      continue;
    }
    if (line.find("Strings:") != std::string::npos) {
      section = strings;
      skipText = false;
      continue;
    }
    // Whatever dmidecode prints before the first handle is dropped here, which also keeps
    // decoded.back() from being called on an empty vector.
    if (decoded.empty() || section == none) continue;
    // The text line has to be skipped unread: a string such as "AB" would otherwise pass hex_byte
    // and be taken for the start of the next string.
    if (section == strings && skipText) {
      skipText = false;
      continue;
    }
    std::istringstream tokens(line);
    std::string token;
    std::vector<u8> bytes;
    while (tokens >> token) {
      u8 value;
      if (!hex_byte(token, value)) break;
      bytes.push_back(value);
    }
    if (section == data) {
      decoded.back().data.insert(decoded.back().data.end(), bytes.begin(), bytes.end());
    } else {
      // A string longer than one row of hex arrives over several lines, so its bytes collect in
      // pending until a row ends with 00.
      pending.insert(pending.end(), bytes.begin(), bytes.end());
      if (!pending.empty() && pending.back() == 0) {
        decoded.back().strings.emplace_back(pending.begin(), pending.end() - 1);
        pending.clear();
        skipText = true;
      }
    }
  }
  return decoded;
}

// Returns what the command wrote to its standard output, or an empty string if the pipe can't be
// opened. The exit status is not looked at, so a failed command shows up only through its missing
// output.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  pclose(pipe);
  return output;
}

// A table of the given number of structures of assorted types and sizes,
// the largest of them among the ones in the middle.
sim::SmbiosTable assorted_table(u32 count, u32 seed) {
  // The generator is seeded by the caller and mt19937 is fully specified by the standard, so the
  // same count and seed give the same table on every run.
  std::mt19937 random(seed);
  sim::SmbiosTable table;
  table.add(sim::bios_information("Quon", "A11"));
  // The first structure and the end of table are part of the count: for 50 the loop adds 48, with
  // i from 1 to 48.
  for (u32 i = 1; i + 1 < count; ++i) {
    auto type = static_cast<u8>(random() % 40);
    if (type == 127) type = 126;
    std::vector<u8> formatted(random() % 40);
    for (u8& byte : formatted) byte = static_cast<u8>(random());
    std::vector<std::string> strings;
    u32 stringCount = random() % 4;
    for (u32 s = 0; s < stringCount; ++s) {
      std::string text = "str" + std::to_string(i) + "-" + std::to_string(s) + std::string(random() % 20, 'x');
      strings.push_back(text);
      // The leading formatted bytes become string numbers, 1 for the first string and so on. The
      // bound matters because the formatted area may be shorter than the number of strings, or
      // empty.
      if (s < formatted.size()) formatted[s] = static_cast<u8>(s + 1);
    }
    // For 50 structures this is the one with i = 25. With its terminator the string takes 121
    // bytes, more than one row of dmidecode's hex, so it also exercises the joining of rows in
    // parse_dump.
    if (i == count / 2) strings.push_back(std::string(120, 'L'));
    table.add(sim::structure(type, static_cast<u16>(0x1000 + i), formatted, strings));
  }
  table.end_of_table();
  return table;
}

// The enumeration and the fetch by context on an attached server, against
// what dmidecode decoded of the same table.
void expect_agreement(const sim::SmbiosTable& table, const std::vector<Decoded>& decoded) {
  ASSERT_EQ(decoded.size(), table.count());
  std::vector<SMBIOSStructCtx> contexts(table.count());
  u32 count = table.count();
  ASSERT_EQ(SMBIOSEnumCtx(contexts.data(), &count, 0, 0), 0);
  ASSERT_EQ(count, decoded.size());
  std::vector<u8> buffer(table.largest_structure());
  for (u32 i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const Decoded& want = decoded[i];
    EXPECT_EQ(contexts[i].header[0], want.type);
    EXPECT_EQ(contexts[i].header[1], want.length);
    EXPECT_EQ(ktr::request::load16(contexts[i].header, 2), want.handle);
    u16 size = static_cast<u16>(buffer.size());
    ASSERT_EQ(SMBIOSFindStructByCtx(&contexts[i], &size, buffer.data()), 0);
    ASSERT_GE(size, want.length);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + want.length), want.data);
    for (u32 s = 0; s < want.strings.size(); ++s) {
      const char* text = SMBIOSFindString(static_cast<u8>(s + 1), &size, buffer.data());
      ASSERT_NE(text, nullptr) << s;
      EXPECT_EQ(want.strings[s], text);
    }
    const char* after = SMBIOSFindString(static_cast<u8>(want.strings.size() + 1), &size, buffer.data());
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, "");
  }
}

// The parameter is the number of structures, and the test uses it as the random seed as well.
class DmidecodeCrossCheck : public ::testing::TestWithParam<u32> {};

TEST_P(DmidecodeCrossCheck, EnumerationAndFetchAgreeWithDmidecode) {
  SimulatedServer server;
  sim::SmbiosTable table = assorted_table(GetParam(), GetParam());
  server.machine.firmware.smbios(table);
  ASSERT_TRUE(server.attach());

  ktr::testkit::TempDir dir;
  std::string image = dir.path() + "/memory.img";
  {
    std::vector<u8> bytes = server.machine.sim.machine.memory().bytes(0, kImageSize);
    std::ofstream out(image, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  expect_agreement(table, parse_dump(run("dmidecode -u -d " + image + " 2>/dev/null")));
}

// Three is the smallest table with a structure between the first and the end, and that one (i = 1
// = 3 / 2) gets the long string.
INSTANTIATE_TEST_SUITE_P(Tables, DmidecodeCrossCheck, ::testing::Values(3u, 50u, 500u));

// The firmware shapes beyond the BIOS window's 2.x entry point: the server
// attaches from its source, and the version and every structure agree with
// dmidecode's decoding of the same table and entry point form (given to it
// as a dump: the entry point at 0, the table at 0x20).
struct Shape {
  const char* name;
  bool smbios3;
  void (*build)(ktr::testkit::FirmwareMachine& m, const sim::SmbiosTable& table);
  u32 source;
};

const Shape kShapes[] = {
    {"Smbios3Window", true,
     [](ktr::testkit::FirmwareMachine& m, const sim::SmbiosTable& table) { m.firmware.smbios3(table, 0xF0100, 0x90000); },
     SMBIOS_SOURCE_BIOS_WINDOW},
    {"UefiSmbios3Line", true,
     [](ktr::testkit::FirmwareMachine& m, const sim::SmbiosTable& table) {
       m.firmware.efi_systab("ACPI20=0x7ff7e014\nSMBIOS3=0x7FF60000\n");
       m.firmware.smbios3(table, 0x7FF60000, 0x7FF00000);
     },
     SMBIOS_SOURCE_EFI_TABLE_ADDRESS},
    {"LockdownExport2x", false,
     [](ktr::testkit::FirmwareMachine& m, const sim::SmbiosTable& table) {
       m.firmware.dmi_export(sim::EntryPoint2::for_table(table, 0x7B6E0000).bytes(), table.bytes());
       m.firmware.lock_down();
       ASSERT_EQ(AttachMemIO(), TRUE);
     },
     SMBIOS_SOURCE_KERNEL_DMI_EXPORT},
    {"LockdownExport3x", true,
     [](ktr::testkit::FirmwareMachine& m, const sim::SmbiosTable& table) {
       m.firmware.dmi_export(sim::EntryPoint3::for_table(table, 0x7B6E0000).bytes(), table.bytes());
       m.firmware.lock_down();
       ASSERT_EQ(AttachMemIO(), TRUE);
     },
     SMBIOS_SOURCE_KERNEL_DMI_EXPORT},
};

class DmidecodeShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(DmidecodeShapes, AttachesFromItsSourceAndAgreesWithDmidecode) {
  const Shape& shape = GetParam();
  SimulatedServer server;
  sim::SmbiosTable table = assorted_table(40, 7);
  shape.build(server.machine, table);
  ASSERT_TRUE(server.attach());
  EXPECT_EQ(SMBIOSGetTableSource(nullptr, nullptr), shape.source);

  ktr::testkit::TempDir dir;
  std::string dump = dir.path() + "/dump.bin";
  {
    std::vector<u8> bytes = shape.smbios3 ? sim::EntryPoint3::for_table(table, 0x20).bytes()
                                          : sim::EntryPoint2::for_table(table, 0x20).bytes();
    bytes.resize(0x20, 0);
    std::vector<u8> body = table.bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::ofstream out(dump, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string output = run("dmidecode -u --from-dump " + dump + " 2>/dev/null");
  unsigned major = 0, minor = 0;
  size_t at = output.find("SMBIOS ");
  ASSERT_NE(at, std::string::npos) << output;
  ASSERT_EQ(std::sscanf(output.c_str() + at, "SMBIOS %u.%u", &major, &minor), 2) << output;
  u8 ourMajor = 0, ourMinor = 0;
  ASSERT_EQ(GetSMBIOSVersion(&ourMajor, &ourMinor), 0);
  EXPECT_EQ(ourMajor, major);
  EXPECT_EQ(ourMinor, minor);
  expect_agreement(table, parse_dump(output));
}

INSTANTIATE_TEST_SUITE_P(Firmware, DmidecodeShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& param) { return std::string(param.param.name); });

}  // namespace

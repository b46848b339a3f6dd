// The structure walks against an independent decoder: for the tables the
// tests build, what the walks see matches what dmidecode decodes from the
// same memory image.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/structure_strings.h"
#include "firmware/structure_walk.h"
#include "sim/firmware_smbios.h"
#include "testkit/temp_dir.h"

namespace {

using ktr::sim::Bytes;
using ktr::sim::SmbiosTable;

// Decodes the same table twice and compares the results. The project's walk calls collect for each
// structure, while dmidecode runs on an image file and parse_dump turns its text into the same
// Structure records. dmidecode_of lays out the image, runs the tool and returns its output.
// sample_tables supplies the tables for both tests, one for the walk by count with a 2.x entry
// point and one for the walk by length with a 3.x one.
constexpr const char* kDmidecode = "/usr/sbin/dmidecode";
// On a 16-byte boundary inside the BIOS window from 0xF0000 to 0xFFFFF, where dmidecode looks for
// the anchor.
constexpr uint32_t kEntryPoint = 0xF0100;
constexpr uint32_t kTable = 0x90000;

// Holds just what both decoders report. Equality is memberwise, so the order and the text of the
// strings count too.
struct Structure {
  unsigned handle;
  unsigned type;
  unsigned length;
  std::vector<std::string> strings;
  bool operator==(const Structure&) const = default;
};

// GoogleTest picks this up to print the structures when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Structure& s) {
  out << "{handle " << s.handle << " type " << s.type << " length " << s.length << " strings";
  for (const std::string& text : s.strings) out << " \"" << text << '"';
  return out << '}';
}

// The context must point to a vector of Structure. The strings are copied, so the result does not
// depend on the table's bytes afterwards.
void collect(void* context, const ktr::fw::StructureVisit& visit) {
  ktr::fw::FirmwareBytes bytes(visit.structure, visit.size);
  Structure s{bytes.u16_at(2), bytes.byte(0), visit.formattedLength, {}};
  // String numbers start at 1, and the first missing one ends the list. Should all 255 exist, the
  // u8 wraps to 0 and the loop still ends.
  for (u8 n = 1; n != 0; ++n) {
    auto text = ktr::fw::structure_string(bytes, n);
    if (!text) break;
    s.strings.emplace_back(*text);
  }
  static_cast<std::vector<Structure>*>(context)->push_back(s);
}

// A line of hexadecimal byte pairs ("51 75 6F 6E 00").
bool is_hex_line(const std::string& line) {
  size_t digits = 0;
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    // Lower-case letters are refused because the dump's bytes are in capitals; a line of text such
    // as "added" would otherwise pass as bytes. The casts keep negative char values away from the
    // ctype functions.
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) return false;
    ++digits;
  }
  return digits > 0 && digits % 2 == 0;
}

// What dmidecode's raw dump (-u) lists: handle, type, length, and the
// strings, which it shows as hexadecimal bytes (each string with its NUL)
// followed by the text.
std::vector<Structure> parse_dump(const std::string& output) {
  std::vector<Structure> found;
  std::istringstream lines(output);
  std::string line;
  bool inStrings = false;
  // Kept outside the line loop because a long string takes several lines of hexadecimal.
  std::string text;
  while (std::getline(lines, line)) {
    unsigned handle = 0, type = 0, length = 0;
    if (std::sscanf(line.c_str(), "Handle 0x%4x, DMI type %u, %u bytes", &handle, &type, &length) == 3) {
      found.push_back({handle, type, length, {}});
      // The header and data bytes that follow a handle line look like string bytes too. They are
      // skipped because collecting starts at "Strings:".
      inStrings = false;
    } else if (line.find("Strings:") != std::string::npos) {
      inStrings = true;
      text.clear();
    } else if (line.empty()) {
      inStrings = false;
    } else if (inStrings && !found.empty() && is_hex_line(line)) {
      std::istringstream hex(line);
      std::string pair;
      while (hex >> pair) {
        auto byte = static_cast<char>(std::stoul(pair, nullptr, 16));
        // The NUL closes a string: 51 75 6F 6E 00 is stored as "Quon".
        if (byte == '\0') {
          found.back().strings.push_back(text);
          text.clear();
        } else {
          text.push_back(byte);
        }
      }
    }
  }
  return found;
}

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // A pipe that cannot be opened gives empty output, which then fails the comparison in the
  // caller.
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

bool host_has_efi_systab() {
  return std::ifstream("/sys/firmware/efi/systab").good() || std::ifstream("/proc/efi/systab").good();
}

void put(std::string& image, size_t at, const Bytes& bytes) {
  // The image grows with zeros and is not cut: a 31-byte entry point at 0 followed by a table at
  // 0x20 leaves one zero byte between them.
  if (image.size() < at + bytes.size()) image.resize(at + bytes.size(), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) image[at + i] = static_cast<char>(bytes[i]);
}

// dmidecode on a memory image holding the entry point in the BIOS window and
// the table at kTable. A host with an EFI system table of its own would send
// dmidecode there, so on such a host the same table goes in dmidecode's dump
// format (entry point at 0, table at 0x20) instead.
std::string dmidecode_of(const SmbiosTable& table, bool smbios3) {
  // Must live until the command has run, since dmidecode reads the image from this directory.
  ktr::testkit::TempDir dir;
  std::string image;
  std::string command;
  if (!host_has_efi_systab()) {
    // 1 MiB takes in the whole BIOS window as well as the table at kTable.
    image.assign(0x100000, '\0');
    put(image, kEntryPoint,
        smbios3 ? ktr::sim::EntryPoint3::for_table(table, kTable).bytes()
                : ktr::sim::EntryPoint2::for_table(table, kTable).bytes());
    put(image, kTable, table.bytes());
    // --no-sysfs keeps dmidecode from reading the host's own tables instead of the image.
    command = std::string(kDmidecode) + " --no-sysfs -u -d " + dir.file("mem.img");
  } else {
    put(image, 0,
        smbios3 ? ktr::sim::EntryPoint3::for_table(table, 0x20).bytes()
                : ktr::sim::EntryPoint2::for_table(table, 0x20).bytes());
    put(image, 0x20, table.bytes());
    command = std::string(kDmidecode) + " -u --from-dump " + dir.file("mem.img");
  }
  dir.write("mem.img", image);
  // Error messages join the output, so a failed comparison shows them.
  return run(command + " 2>&1");
}

// Works on a copy, so the caller's table stays without its end structure.
SmbiosTable with_end(SmbiosTable table) {
  table.end_of_table();
  return table;
}

std::vector<SmbiosTable> sample_tables() {
  std::vector<SmbiosTable> tables;
  SmbiosTable plain;
  plain.add(ktr::sim::bios_information("Quon", "2.4.1"))
      .add(ktr::sim::system_information("Quon", "Quon System Tarnholme"))
      .add(ktr::sim::enclosure("Quon", "PA[ED"))
      .add(ktr::sim::system_id_structure(0xFE, 0x0A5B))
      .add(ktr::sim::ipmi_device_information());
  tables.push_back(with_end(plain));
  // Structures without strings still end in two NULs, and the second one has no body either.
  SmbiosTable noStrings;
  noStrings.add(ktr::sim::structure(0x80, 0x1000, {1, 2, 3}))
      .add(ktr::sim::structure(0x81, 0x1001, {}))
      .add(ktr::sim::structure(0x82, 0x1002, Bytes(5, 0)));
  tables.push_back(with_end(noStrings));
  SmbiosTable manyStrings;
  ktr::sim::SmbiosStructure oem = ktr::sim::structure(11, 0x0B00, {10});
  // Ten strings take the numbering past a single digit.
  for (int i = 1; i <= 10; ++i) oem.strings.push_back("OEM string " + std::to_string(i));
  ktr::sim::TokenStructure tokens;
  tokens.tokens = {{0xC003, 0x40, 0, 6}, {0x005C, 0x51, 0xF7, 0x08}};
  manyStrings.add(oem).add(tokens.structure()).add(ktr::sim::structure(0xD5, 0xD500, Bytes(33, 0x11), {"odd"}));
  tables.push_back(with_end(manyStrings));
  SmbiosTable large;
  // Bodies run from 0 to 49 bytes and the second string from 1 to 60 characters. The "!" keeps
  // that string from being empty at i = 0, where an empty string would read as the end of the
  // string set. Types repeat after 20 structures, but the handles stay unique.
  for (int i = 0; i < 60; ++i) {
    large.add(ktr::sim::structure(static_cast<uint8_t>(0x90 + i % 20), static_cast<uint16_t>(0x2000 + i),
                                  Bytes(static_cast<size_t>(i % 50), static_cast<uint8_t>(i)),
                                  {"item " + std::to_string(i), std::string(static_cast<size_t>(i), 'x') + "!"}));
  }
  tables.push_back(with_end(large));
  return tables;
}

TEST(TablesDmidecode, CountDrivenWalkMatchesDmidecode) {
  ASSERT_TRUE(std::ifstream(kDmidecode).good()) << "dmidecode is needed";
  for (const SmbiosTable& table : sample_tables()) {
    Bytes bytes = table.bytes();
    std::vector<Structure> walked;
    ktr::fw::walk_by_count(ktr::fw::FirmwareBytes(bytes.data(), bytes.size()), table.count(), collect, &walked);
    std::string output = dmidecode_of(table, false);
    std::vector<Structure> decoded = parse_dump(output);
    EXPECT_EQ(walked, decoded) << output;
    // Equality alone would also hold if both decoders stopped early at the same place.
    EXPECT_EQ(walked.size(), table.count());
    EXPECT_NE(output.find(std::to_string(table.count()) + " structures occupying " + std::to_string(bytes.size()) +
                          " bytes"),
              std::string::npos)
        << output;
  }
}

TEST(TablesDmidecode, LengthDrivenWalkMatchesDmidecodeFor3x) {
  ASSERT_TRUE(std::ifstream(kDmidecode).good()) << "dmidecode is needed";
  for (const SmbiosTable& table : sample_tables()) {
    Bytes bytes = table.bytes();
    std::vector<Structure> walked;
    // No count is passed here; the walk has to find the end from the bytes and their length.
    ktr::fw::walk_by_length(ktr::fw::FirmwareBytes(bytes.data(), bytes.size()), collect, &walked);
    std::string output = dmidecode_of(table, true);
    // Shows that dmidecode took the 3.x entry point from the image.
    EXPECT_NE(output.find("SMBIOS 3.2"), std::string::npos) << output;
    EXPECT_EQ(walked, parse_dump(output)) << output;
    EXPECT_EQ(walked.size(), table.count());
  }
}

}  // namespace

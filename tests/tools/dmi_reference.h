// Debian's dmidecode as the reference for the tool's SMBIOS decoding: a
// structure table written as a dump file (the entry point at offset 0, the
// table at 0x20, as `dmidecode --dump-bin` writes one) and the field lines
// dmidecode prints for it, keyed by handle.
//
//   std::string dump = write_dmi_dump(dir.file("t.bin"), 2, 7, table);
//   DmiLines lines = dmidecode_fields(dump, {17});   // lines[0x1100] = {"\tSize: 16 GB", ...}
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ktr::testkit {

// The lines of each structure that start with a tab: "\tLabel: value" and
// list items "\t\titem", in order.
using DmiLines = std::map<uint16_t, std::vector<std::string>>;

// Writes the dump file: a 31-byte "_SM_" entry point for versions below
// 3, a 24-byte "_SM3_" one from 3 on. Returns path.
std::string write_dmi_dump(const std::string& path, int major, int minor, const std::vector<uint8_t>& table,
                           unsigned structure_count);

// `dmidecode --from-dump dump -t N` for each type; empty when dmidecode is
// not installed or fails (the caller asserts that it found something).
DmiLines dmidecode_fields(const std::string& dump, const std::vector<int>& types);

// The same lines out of the tool's text: each "Handle 0xHHHH, ..." line
// starts a structure.
DmiLines tool_fields(const std::string& text);

// What dmidecode 3.4 prints differently from the tool, by design: it ends
// a 64-bit mapped address (a byte address) with "k"; the tool does not.
void drop_known_differences(DmiLines* lines);

}  // namespace ktr::testkit

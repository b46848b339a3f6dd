// smbios show decodes the types people read most as dmidecode does: for
// each machine shape of the simulated server, the tool's fields (text and
// JSON) against `dmidecode --from-dump` on the same structures.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/dmi_reference.h"
#include "tools/tool_run.h"

namespace {

using ktr::testkit::DmiLines;
using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

const std::vector<int> kDecodedTypes = {0, 1, 2, 3, 4, 16, 17, 19};

// A machine shape: the environment that makes ktrbasctl-sim that machine,
// and the SMBIOS version its entry point gives. The fields decoded by
// version (the UUID's byte order, the processor's cache handles) follow it.
struct Shape {
  const char* name;
  std::map<std::string, std::string> env;
  const char* version;
};

const Shape kShapes[] = {
    {"rack server", {}, "2.7"},
    {"64-bit entry point in the BIOS window", {{"KTRBASCTL_SIM_FIRMWARE", "smbios3"}}, "3.2"},
    {"UEFI, SMBIOS3 in the EFI system table", {{"KTRBASCTL_SIM_FIRMWARE", "uefi"}}, "3.2"},
    {"lockdown, the kernel's DMI export", {{"KTRBASCTL_SIM_FIRMWARE", "lockdown"}}, "3.2"},
};

std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Each structure's bytes as the table holds them: the formatted area, the
// strings each ended by a NUL, and the NUL that ends the set.
const char kStructureHex[] =
    "''.join(s['formatted'] + (''.join(x.encode().hex() + '00' for x in s['strings']) + '00' "
    "if s['strings'] else '0000') for s in d['structures'])";

// The "fields" members as the text shows them.
const char kFieldsAsText[] =
    "'\\n'.join('\\n'.join('\\t' + k + ': ' + v if isinstance(v, str) else '\\t' + k + "
    "(':' if v['value'] is None else ': ' + v['value']) + ''.join('\\n\\t\\t' + i for i in v['items']) "
    "for k, v in s['fields'].items()) for s in d['structures'])";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(Tool_smbios_decode, FieldsMatchDmidecodeOnEveryShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    SimServerRun server;
    server.env = shape.env;
    auto list = server.run({"--json", "smbios", "list"});
    ASSERT_EQ(list.exit, 0) << list.err;
    const std::string version = json_value(list.out, "d['version']");
    ASSERT_EQ(version, shape.version);
    const int major = std::stoi(version), minor = std::stoi(version.substr(version.find('.') + 1));
    // The types in table order, so that the end-of-table structure stays
    // last: dmidecode stops there when it walks a 64-bit entry point's table.
    const std::string types = json_value(list.out, "' '.join(dict.fromkeys(str(s['type']) for s in d['structures']))");

    // The whole table, type by type.
    std::vector<uint8_t> table;
    unsigned count = 0;
    std::istringstream typeList(types);
    for (std::string type; typeList >> type;) {
      auto show = server.run({"--json", "smbios", "show", type});
      ASSERT_EQ(show.exit, 0) << type << ": " << show.err;
      auto bytes = from_hex(json_value(show.out, kStructureHex));
      table.insert(table.end(), bytes.begin(), bytes.end());
      count += static_cast<unsigned>(std::stoul(json_value(show.out, "len(d['structures'])")));
    }
    const std::string dump = ktr::testkit::write_dmi_dump(server.file("table.bin"), major, minor, table, count);

    for (int type : kDecodedTypes) {
      SCOPED_TRACE("type " + std::to_string(type));
      DmiLines reference = ktr::testkit::dmidecode_fields(dump, {type});
      ktr::testkit::drop_known_differences(&reference);
      auto text = server.run({"smbios", "show", std::to_string(type)});
      ASSERT_EQ(text.exit, 0) << text.err;
      DmiLines ours = ktr::testkit::tool_fields(text.out);
      ASSERT_FALSE(reference.empty()) << "dmidecode decoded no structure of the type";
      EXPECT_EQ(ours.size(), reference.size());
      for (const auto& [handle, lines] : reference) {
        SCOPED_TRACE("handle " + std::to_string(handle));
        ASSERT_EQ(ours.count(handle), 1u);
        EXPECT_EQ(ours[handle], lines);
      }
      // The JSON fields say what the text says, structure after structure.
      std::vector<std::string> textLines;
      for (const auto& [handle, lines] : ours) textLines.insert(textLines.end(), lines.begin(), lines.end());
      auto json = server.run({"--json", "smbios", "show", std::to_string(type)});
      EXPECT_EQ(lines_of(json_value(json.out, kFieldsAsText)), textLines);
    }
  }
}

}  // namespace

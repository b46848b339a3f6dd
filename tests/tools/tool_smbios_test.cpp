// smbios list and smbios show on the rack server's structure table.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

TEST(Tool_smbios, ListShowsEveryStructureInTableOrder) {
  SimServerRun server;
  auto list = server.run({"smbios", "list"});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(list.out.rfind("SMBIOS 2.7, 22 structures, ", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("\n0x0000     0      24    47  BIOS Information\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("\n0x0100     1      27   111  System Information\n"), std::string::npos);
  EXPECT_NE(list.out.find("\n0xD400   212      47    49  Maker CMOS Tokens\n"), std::string::npos);
  EXPECT_NE(list.out.find("\n0xFEFF   127       4     6  End Of Table\n"), std::string::npos);
  EXPECT_LT(list.out.find("0x0401     4"), list.out.find("0x1000    16")) << "table order";
}

TEST(Tool_smbios, ListAsJson) {
  SimServerRun server;
  auto list = server.run({"--json", "smbios", "list"});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(json_value(list.out, "d['version']"), "2.7");
  EXPECT_EQ(json_value(list.out, "d['table_address']"), "589824");
  EXPECT_EQ(json_value(list.out, "len(d['structures'])"), "22");
  EXPECT_EQ(json_value(list.out, "[s['type'] for s in d['structures']]"),
            "[0, 1, 2, 3, 4, 4, 16, 17, 17, 17, 17, 19, 19, 9, 9, 9, 11, 32, 38, 212, 222, 127]");
  EXPECT_EQ(json_value(list.out, "d['structures'][1]"),
            "{\"handle\": 256, \"type\": 1, \"name\": \"System Information\", \"length\": 27, \"size\": 111}");
  EXPECT_EQ(json_value(list.out, "sum(s['size'] for s in d['structures'])"),
            json_value(list.out, "d['table_length']"))
      << "the sizes cover the whole table";
}

TEST(Tool_smbios, ShowRawByTypeGivesHeaderBytesAndStrings) {
  SimServerRun server;
  auto show = server.run({"smbios", "show", "--raw", "system"});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(show.out,
            "Handle 0x0100, type 1 (System Information), 27 bytes formatted, 111 bytes in all\n"
            "  Formatted area:\n"
            "    0000: 01 1b 00 01 01 02 03 04 51 55 4f 4e 00 4b 58 10\n"
            "    0010: 80 33 b7 c0 4f 4d 34 32 06 05 06\n"
            "  Strings:\n"
            "    1: Quon\n"
            "    2: Solberic X224\n"
            "    3: Not Specified\n"
            "    4: 7KX3M42\n"
            "    5: SKU=0A5B;ModelName=Solberic X224\n"
            "    6: Solberic\n");
  EXPECT_EQ(server.run({"smbios", "show", "--raw", "1"}).out, show.out) << "by number as by name";
}

TEST(Tool_smbios, ShowDecodesTheTypesPeopleReadMost) {
  SimServerRun server;
  auto show = server.run({"smbios", "show", "system"});
  ASSERT_EQ(show.exit, 0) << show.err;
  EXPECT_EQ(show.out,
            "Handle 0x0100, type 1 (System Information), 27 bytes formatted, 111 bytes in all\n"
            "\tManufacturer: Quon\n"
            "\tProduct Name: Solberic X224\n"
            "\tVersion: Not Specified\n"
            "\tSerial Number: 7KX3M42\n"
            "\tUUID: 4e4f5551-4b00-1058-8033-b7c04f4d3432\n"
            "\tWake-up Type: Power Switch\n"
            "\tSKU Number: SKU=0A5B;ModelName=Solberic X224\n"
            "\tFamily: Solberic\n");
  // JSON keeps the bytes and strings beside the fields.
  auto json = server.run({"--json", "smbios", "show", "0x1301"});
  ASSERT_EQ(json.exit, 0) << json.err;
  EXPECT_EQ(json_value(json.out, "d['structures'][0]['fields']['Range Size']"), "62 GB");
  EXPECT_EQ(json_value(json.out, "d['structures'][0]['formatted'][:4]"), "131f");
  auto chassis = server.run({"--json", "smbios", "show", "chassis"});
  EXPECT_EQ(json_value(chassis.out, "d['structures'][0]['fields']['Contained Elements']"),
            "{\"value\": \"2\", \"items\": [\"Motherboard (1)\", \"Memory Device (0-4)\"]}");
  EXPECT_EQ(json_value(chassis.out, "d['structures'][0]['strings']"), "[\"Quon\", \"7KX3M42\", \"RACK-A17-U22\"]");
  // Types without a decoder keep their bytes and strings, in both forms.
  auto slot = server.run({"smbios", "show", "slot"});
  EXPECT_NE(slot.out.find("  Formatted area:\n    0000: 09 11 01 09"), std::string::npos) << slot.out;
  EXPECT_EQ(json_value(server.run({"--json", "smbios", "show", "slot"}).out, "'fields' in d['structures'][0]"), "false");
  auto raw = server.run({"smbios", "show", "--raw"});
  EXPECT_EQ(raw.exit, 2) << "--raw still needs a type or handle";
}

TEST(Tool_smbios, ShowEveryStructureOfATypeAndOneByHandle) {
  SimServerRun server;
  auto memory = server.run({"--json", "smbios", "show", "17"});
  ASSERT_EQ(memory.exit, 0) << memory.err;
  // A type selects each structure that has it. The handles are decimal in JSON, so 4352 to 4355
  // are 0x1100 to 0x1103.
  EXPECT_EQ(json_value(memory.out, "[s['handle'] for s in d['structures']]"), "[4352, 4353, 4354, 4355]");
  EXPECT_EQ(json_value(memory.out, "d['structures'][2]['strings'][0]"), "B1");
  // The hex text starts with the header: type 0x11 (17), length 0x22 and handle 0x1100 with its
  // low byte first.
  EXPECT_EQ(json_value(memory.out, "d['structures'][0]['formatted'][:8]"), "11220011");

  // The hexadecimal argument 0xd400 is taken as a handle, where the decimal 17 above was taken as
  // a type.
  auto tokens = server.run({"smbios", "show", "0xd400"});
  ASSERT_EQ(tokens.exit, 0) << tokens.err;
  EXPECT_NE(tokens.out.find("Handle 0xD400, type 212 (Maker CMOS Tokens)"), std::string::npos);
  EXPECT_NE(tokens.out.find("  No strings\n"), std::string::npos);
  // After the header, with type 212, length 47 and handle 0xD400, come the words 0x0072 and
  // 0x0073. These equal the port pair that the cmos tests read the service tag through.
  EXPECT_NE(tokens.out.find("    0000: d4 2f 00 d4 72 00 73 00"), std::string::npos) << tokens.out;
}

TEST(Tool_smbios, MissingStructuresNameTheStatus) {
  SimServerRun server;
  // A missing handle is reported with the library's status, while a missing type is named by its
  // number and title. Both exit with 1.
  auto handle = server.run({"smbios", "show", "0x7777"});
  EXPECT_EQ(handle.exit, 1);
  EXPECT_NE(handle.err.find("no structure with handle 0x7777: status -1 KTR_FAILED"), std::string::npos) << handle.err;
  // The word cache is translated to type 7 before the search, so the message can give the number
  // although the table has no such structure.
  auto type = server.run({"smbios", "show", "cache"});
  EXPECT_EQ(type.exit, 1);
  EXPECT_NE(type.err.find("no structure of type 7 (Cache Information)"), std::string::npos) << type.err;
  EXPECT_TRUE(type.out.empty());
}

}  // namespace

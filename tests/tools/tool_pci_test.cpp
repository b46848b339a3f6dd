// pci list|read|vpd on the rack server's functions.
#include <gtest/gtest.h>

#include "tools/tool_run.h"

namespace {

using ktr::testkit::json_value;
using ktr::testkit::SimServerRun;

// An invented ID database: the maker's vendor ID with one of its two
// devices, a comment, and a subsystem line of the database's format.
const char kIds[] =
    "# PCI IDs for the tests\n"
    "\n"
    "1f3c  Quon Silicon\n"
    "\t0a21  QX-21 Management Controller\n"
    "\t\t1f3c 0001  QX-21 on the Solberic board\n";

// Compares the whole table, so a function listed twice, missing or out of order fails. The JSON
// run then checks the same list by its members.
TEST(Tool_pci, ListFindsEveryFunctionOnceWithItsVpd) {
  SimServerRun server;
  // Without a database the names are the numbers.
  auto list = server.run({"pci", "list", "--ids", server.file("no-such.ids")});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(list.out,
            "Address  Vendor:Device  Class  Rev  VPD  Name\n"
            "00:00.0  f1a7:3b20  060000  01   no   Device f1a7:3b20\n"
            "00:1f.0  f1a7:3bc1  060100  01   no   Device f1a7:3bc1\n"
            "02:00.0  f5b2:0e5f  010400  01   yes  Device f5b2:0e5f\n"
            "03:00.0  f2c4:5a2f  020000  01   yes  Device f2c4:5a2f\n"
            "03:00.1  f2c4:5a2f  020000  01   yes  Device f2c4:5a2f\n"
            "08:00.0  f6c3:0d36  030000  01   no   Device f6c3:0d36\n"
            "0a:00.0  1f3c:0a21  088000  01   no   Device 1f3c:0a21\n"
            "0a:00.1  1f3c:0a2f  0c0700  01   no   Device 1f3c:0a2f\n");
  EXPECT_TRUE(list.err.empty()) << list.err;
  auto json = server.run({"--json", "pci", "list"});
  EXPECT_EQ(json_value(json.out, "[f['address'] for f in d['functions'] if f['vpd']]"),
            "[\"02:00.0\", \"03:00.0\", \"03:00.1\"]");
  // JSON gives the class code as a number: 66560 is 0x010400, the class of 02:00.0, third in the
  // table above.
  EXPECT_EQ(json_value(json.out, "d['functions'][2]['class_code']"), "66560");
}

TEST(Tool_pci, ReadGivesConfigurationBytes) {
  SimServerRun server;
  auto read = server.run({"pci", "read", "03:00.1", "0", "16", "--ids", server.file("no-such.ids")});
  ASSERT_EQ(read.exit, 0) << read.err;
  // The bytes are in configuration space order, low byte first: c4 f2 is vendor f2c4 and 2f 5a is
  // device 5a2f. At offset 8 come revision 01 and class 020000, as the list shows them.
  EXPECT_EQ(read.out, "03:00.1 Device f2c4:5a2f\n0000: c4 f2 2f 5a 00 00 10 00 01 00 00 02 00 00 00 00\n");
  // With no length the read runs on to offset 256, so from 0xfe (254) two bytes are left.
  auto tail = server.run({"--json", "pci", "read", "02:00.0", "0xfe"});
  EXPECT_EQ(json_value(tail.out, "(d['offset'], d['length'])"), "[254, 2]") << "up to the end of the header";
  auto whole = server.run({"--json", "pci", "read", "08:00.0"});
  // bytes is a hex string, two digits for each byte: 512 digits are the 256 bytes read when
  // neither offset nor length is given.
  EXPECT_EQ(json_value(whole.out, "len(d['bytes'])"), "512");
  EXPECT_EQ(json_value(whole.out, "d['bytes'][:8]"), "c3f6360d");
}

// The text form is checked on one function and the JSON form on another, 03:00.1, whose V0 field
// names its own port.
TEST(Tool_pci, VpdShowsTheIdentifierAndFields) {
  SimServerRun server;
  auto vpd = server.run({"pci", "vpd", "02:00.0"});
  ASSERT_EQ(vpd.exit, 0) << vpd.err;
  EXPECT_EQ(vpd.out,
            "02:00.0: 76 bytes of vital product data\n"
            "  Identifier: Quon RAID Controller QR-22\n"
            "  PN: QR22A1\n"
            "  EC: A01\n"
            "  SN: QSN00912000C1A\n"
            "  MN: 1F5A\n"
            "  Checksum: good\n");
  auto json = server.run({"--json", "pci", "vpd", "03:00.1"});
  EXPECT_EQ(json_value(json.out, "d['identifier']"), "Quon 2-Port 1GbE LOM");
  EXPECT_EQ(json_value(json.out, "{f['keyword']: f['value'] for f in d['fields']}['V0']"), "port 2");
  EXPECT_EQ(json_value(json.out, "d['checksum_good']"), "true");
  // The last two hex digits are the last byte, so the data handed out stops at the end tag with
  // nothing after it.
  EXPECT_EQ(json_value(json.out, "d['bytes'][-2:]"), "78") << "the end tag";
}

// Covers the three outcomes of a lookup: vendor unknown, both names known, and vendor known
// without the device. The list and read commands must agree on them.
TEST(Tool_pci, NamesComeFromTheIdDatabase) {
  SimServerRun server;
  const std::string ids = server.folder.write("test.ids", kIds);
  auto list = server.run({"pci", "list", "--ids", ids});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_NE(list.out.find("\n08:00.0  f6c3:0d36  030000  01   no   Device f6c3:0d36\n"), std::string::npos)
      << "a vendor the database does not know\n"
      << list.out;
  EXPECT_NE(list.out.find("\n0a:00.0  1f3c:0a21  088000  01   no   Quon Silicon QX-21 Management Controller\n"),
            std::string::npos)
      << list.out;
  // Once the vendor has a name, only the device number stands in for the missing part, 0a2f and
  // not 1f3c:0a2f.
  EXPECT_NE(list.out.find("\n0a:00.1  1f3c:0a2f  0c0700  01   no   Quon Silicon Device 0a2f\n"), std::string::npos)
      << "a device of a known vendor";

  // The option is also taken in its --ids=FILE form. The last three functions are 08:00.0, 0a:00.0
  // and 0a:00.1, one for each outcome, and a name that is not found is null in JSON.
  auto json = server.run({"--json", "pci", "list", "--ids=" + ids});
  EXPECT_EQ(json_value(json.out, "[(f['vendor_name'], f['device_name']) for f in d['functions'][-3:]]"),
            "[[null, null], [\"Quon Silicon\", \"QX-21 Management Controller\"], [\"Quon Silicon\", null]]");

  auto read = server.run({"pci", "read", "0a:00.0", "0x40", "4", "--ids", ids});
  ASSERT_EQ(read.exit, 0) << read.err;
  EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "0a:00.0 Quon Silicon QX-21 Management Controller");
  auto readJson = server.run({"--json", "pci", "read", "0a:00.1", "--ids", ids});
  // The IDs stay numbers beside the names: 7996 is 0x1f3c and 2607 is 0x0a2f.
  EXPECT_EQ(json_value(readJson.out, "(d['vendor_id'], d['device_id'], d['vendor_name'], d['device_name'])"),
            "[7996, 2607, \"Quon Silicon\", null]");
}

TEST(Tool_pci, AnIdDatabaseThatDoesNotParseLeavesTheNumbers) {
  SimServerRun server;
  const std::string ids = server.folder.write("broken.ids", std::string(kIds) + "1f3d\n");
  auto list = server.run({"pci", "list", "--ids", ids});
  EXPECT_EQ(list.exit, 0);
  // Device 0a21 is defined before the bad line, yet it shows as a number: a parse error drops the
  // names already read. The list itself still succeeds.
  EXPECT_NE(list.out.find("\n0a:00.0  1f3c:0a21  088000  01   no   Device 1f3c:0a21\n"), std::string::npos)
      << list.out;
  EXPECT_NE(list.err.find("the PCI ID database: Parse error at " + ids + ", line 6"), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("showing PCI IDs as numbers"), std::string::npos) << list.err;

  // Here --ids is the last argument and has no value, which is a usage error (exit 2) and not a
  // fallback to numbers.
  auto missing = server.run({"pci", "list", "--ids"});
  EXPECT_EQ(missing.exit, 2);
  EXPECT_NE(missing.err.find("--ids needs a file"), std::string::npos) << missing.err;
}

// Two different failures: 09:00.0 is not in the list at all, while 00:00.0 exists but has no VPD.
// Both exit with 1 and name the operation and the address.
TEST(Tool_pci, FunctionsThatAreNotThereNameTheStatus) {
  SimServerRun server;
  auto absent = server.run({"pci", "read", "09:00.0", "0", "4"});
  EXPECT_EQ(absent.exit, 1);
  EXPECT_NE(absent.err.find("reading the configuration space of 09:00.0: status 7 KTR_NOT_PRESENT"),
            std::string::npos)
      << absent.err;
  auto noVpd = server.run({"pci", "vpd", "00:00.0"});
  EXPECT_EQ(noVpd.exit, 1);
  EXPECT_NE(noVpd.err.find("reading the vital product data of 00:00.0: status "), std::string::npos) << noVpd.err;
}

}  // namespace

/*
 * Checks SuptMISCReadPCIDevFile, which looks up a vendor name and a device name in a tab-separated
 * text file by four 16-bit IDs. The tests write a file through the fixture, call the function with
 * two buffers and their sizes, and compare status, names and sizes. Status 0 is a found device, 7
 * a device or file that was not found, 271 a missing argument and 272 a failed allocation. The
 * sizes go in as capacities and come back as name lengths, so they have to be set again before
 * another call.
 */
#include <ktrbas/support/utilities.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "testkit/temp_dir.h"
#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

// Records nest by order: D lines belong to the V line above them, O lines to the D line, and S
// lines to the O line. A name ends at the next tab, at a semicolon or at the line end, so the
// first O line gives Dell and the second 1229 line gives 82557 Ethernet.
const char kDeviceNames[] =
    "; device names\n"
    "V\t1028\tDell Inc.\n"
    "D\t0001\tPERC 2\t\n"
    "O\t1028\tDell\tmore\tfields\n"
    "S\t0001\tPERC 2/Si\n"
    "D\t0002\tPERC 3\n"
    "D\t0001\tPERC 2 again\n"  // never reached: the first 0001 ends the search
    "V\t8086\tIntel Corporation\r\n"
    "D\t1229\r\n"  // two fields only: skipped
    "D\t1229\t82557 Ethernet;a comment\r\n"
    "O\t8086\tIntel branded\r\n"
    "S\t0001\tEtherExpress PRO/100B\r\n"
    "S\t0002\tEtherExpress PRO/100+\r\n"
    "o\t1028\tDell branded\n"  // record types in either case
    "s\t0001\tDell NIC\n"
    "d\t2415\tAC'97 Audio\n"
    "V\t10de\tnVidia\n"
    "V\t1028\tDell again\n"
    "D\t0003\tLate device\n";

// A name that is not found is the empty string here, not null, since expect_lookup builds a
// std::string from it.
struct Lookup {
  u16 vendor, device, subsystemVendor, subsystem;
  s32 status;
  const char* vendorName;
  const char* deviceName;
};

class UtilitiesPciDeviceNames : public ::testing::Test {
 protected:
  std::string write(const std::string& content) { return dir_.write("pci.ids", content); }

  void expect_lookup(const std::string& file, const Lookup& c) {
    // std::to_string prints decimal, so a failure for 0x8086:0x1229 reads as 32902:4649.
    std::string what = "lookup " + std::to_string(c.vendor) + ":" + std::to_string(c.device) + " " +
                       std::to_string(c.subsystemVendor) + ":" + std::to_string(c.subsystem);
    // The stale text makes a miss visible: an expected empty name passes only if the call put a
    // terminator at the start.
    GuardedBuffer<char> vendor(64, "stale");
    GuardedBuffer<char> device(64, "stale");
    u32 vendorSize = 64, deviceSize = 64;
    EXPECT_EQ(SuptMISCReadPCIDevFile(c.vendor, c.device, c.subsystemVendor, c.subsystem, file.c_str(), vendor.data(),
                                     &vendorSize, device.data(), &deviceSize),
              c.status)
        << what;
    EXPECT_EQ(vendor.text(), c.vendorName) << what;
    EXPECT_EQ(device.text(), c.deviceName) << what;
    // The size that comes back leaves out the terminator: Dell gives 4.
    EXPECT_EQ(vendorSize, std::string(c.vendorName).size()) << what;
    EXPECT_EQ(deviceSize, std::string(c.deviceName).size()) << what;
    EXPECT_TRUE(vendor.guards_intact() && device.guards_intact()) << what;
  }

  // GoogleTest builds a new fixture for each test, so each test has a directory of its own.
  ktr::testkit::TempDir dir_;
};

TEST_F(UtilitiesPciDeviceNames, TheMostSpecificNameWins) {
  std::string file = write(kDeviceNames);
  // Four lookups share device 1229. Subsystem 8086:0002 reaches its S line; 8086:0009 has no S
  // line and falls back to the O name; vendor 1234 has no O line and falls back to the D name. For
  // 1028:0001 the S line must come from the 1028 group, as the 8086 group has an S 0001 too.
  for (const Lookup& c : {
           Lookup{0x8086, 0x1229, 0x8086, 0x0002, 0, "Intel Corporation", "EtherExpress PRO/100+"},
           Lookup{0x8086, 0x1229, 0x8086, 0x0009, 0, "Intel Corporation", "Intel branded"},
           Lookup{0x8086, 0x1229, 0x1028, 0x0001, 0, "Intel Corporation", "Dell NIC"},
           Lookup{0x8086, 0x1229, 0x1234, 0x0001, 0, "Intel Corporation", "82557 Ethernet"},
           Lookup{0x8086, 0x2415, 0x0000, 0x0000, 0, "Intel Corporation", "AC'97 Audio"},
           Lookup{0x1028, 0x0001, 0x1028, 0x0001, 0, "Dell Inc.", "PERC 2/Si"},
           Lookup{0x1028, 0x0001, 0x1028, 0x0007, 0, "Dell Inc.", "Dell"},
           Lookup{0x1028, 0x0001, 0x0000, 0x0000, 0, "Dell Inc.", "PERC 2"},
           Lookup{0x1028, 0x0002, 0x0000, 0x0000, 0, "Dell Inc.", "PERC 3"},
       }) {
    expect_lookup(file, c);
  }
}

TEST_F(UtilitiesPciDeviceNames, NotFound) {
  std::string file = write(kDeviceNames);
  // A miss on the device still returns the vendor's name and its size next to status 7; with no
  // vendor both names come back empty.
  for (const Lookup& c : {
           Lookup{0x8086, 0x9999, 0, 0, 7, "Intel Corporation", ""},  // vendor without the device
           Lookup{0x10de, 0x0000, 0, 0, 7, "nVidia", ""},             // vendor without devices
           Lookup{0x1234, 0x0001, 0, 0, 7, "", ""},
           // The search ends with the first vendor block: a later one of the
           // same ID is not read.
           Lookup{0x1028, 0x0003, 0, 0, 7, "Dell Inc.", ""},
       }) {
    expect_lookup(file, c);
  }
}

TEST_F(UtilitiesPciDeviceNames, UnreadableIdsMatchNothing) {
  // The IDs looked up are zero, so a reader that took gggg for 0 would find Bad vendor and Bad
  // device.
  expect_lookup(write("V\tgggg\tBad vendor\nD\t0000\tBad device\n"), Lookup{0, 0, 0, 0, 7, "", ""});
}

TEST_F(UtilitiesPciDeviceNames, LongLinesAreReadWholeOrSkipped) {
  // A line of exactly the longest length, line feed included, is read whole.
  std::string longName(8450 - std::string("V\t8086\t\n").size(), 'n');
  std::string file = write("V\t8086\t" + longName + "\nD\t1229\tNIC\n");
  // The name is 8450 - 8 = 8442 characters long and fits in 9000 bytes, so a shorter result would
  // point to the reading of the line, not to the buffer.
  GuardedBuffer<char> vendor(9000, "");
  GuardedBuffer<char> device(16, "");
  u32 vendorSize = 9000, deviceSize = 16;
  EXPECT_EQ(SuptMISCReadPCIDevFile(0x8086, 0x1229, 0, 0, file.c_str(), vendor.data(), &vendorSize, device.data(),
                                   &deviceSize),
            0);
  EXPECT_EQ(vendor.text(), longName);
  EXPECT_EQ(vendorSize, longName.size());

  // The tail of a longer line is not a record of its own, even where it
  // starts right at the longest length.
  std::string tooLong = "; " + std::string(8448, 'x') + "V\t8086\tFrom the tail\n";
  // The comment has 2 + 8448 = 8450 characters before the tail, so the tail starts at offset 8450.
  // Taken as a record, it would give From the tail instead of Intel.
  expect_lookup(write(tooLong + "V\t8086\tIntel\nD\t1229\tNIC\n"), Lookup{0x8086, 0x1229, 0, 0, 0, "Intel", "NIC"});
}

TEST_F(UtilitiesPciDeviceNames, NamesAreCutToTheirBuffers) {
  std::string file = write(kDeviceNames);
  struct Case {
    u32 vendorCapacity, deviceCapacity;
    const char* vendorName;
    const char* deviceName;
  };
  // A capacity counts the terminator: 5 holds Dell and 3 holds PE, 1 has room for the terminator
  // alone, and 10 just fits the nine characters of Dell Inc. and of PERC 2/Si. Cutting a name does
  // not change status 0.
  for (const Case& c : {Case{5, 3, "Dell", "PE"}, Case{1, 1, "", ""}, Case{10, 10, "Dell Inc.", "PERC 2/Si"}}) {
    GuardedBuffer<char> vendor(c.vendorCapacity, "");
    GuardedBuffer<char> device(c.deviceCapacity, "");
    u32 vendorSize = c.vendorCapacity, deviceSize = c.deviceCapacity;
    EXPECT_EQ(SuptMISCReadPCIDevFile(0x1028, 0x0001, 0x1028, 0x0001, file.c_str(), vendor.data(), &vendorSize,
                                     device.data(), &deviceSize),
              0);
    EXPECT_EQ(vendor.text(), c.vendorName);
    EXPECT_EQ(device.text(), c.deviceName);
    EXPECT_EQ(vendorSize, std::string(c.vendorName).size());
    EXPECT_EQ(deviceSize, std::string(c.deviceName).size());
    EXPECT_TRUE(vendor.guards_intact() && device.guards_intact());
  }

  // A buffer of no capacity is not written at all.
  GuardedBuffer<char> vendor(4, "abc");
  GuardedBuffer<char> device(4, "abc");
  // The arrays do have four bytes each; the capacity of 0 has to keep the call from writing, and
  // the lookup still succeeds.
  u32 vendorSize = 0, deviceSize = 0;
  EXPECT_EQ(SuptMISCReadPCIDevFile(0x1028, 0x0001, 0, 0, file.c_str(), vendor.data(), &vendorSize, device.data(),
                                   &deviceSize),
            0);
  EXPECT_TRUE(vendor.untouched());
  EXPECT_TRUE(device.untouched());
  EXPECT_EQ(vendorSize, 0u);
  EXPECT_EQ(deviceSize, 0u);
}

TEST_F(UtilitiesPciDeviceNames, ArgumentsFileAndMemory) {
  std::string file = write(kDeviceNames);
  char vendor[32] = "stale", device[32] = "stale";
  u32 vendorSize = 32, deviceSize = 32;
  // The IDs are fixed to a device the file contains, so another status comes from the argument
  // that was changed.
  auto call = [&](const char* path, char* v, u32* vs, char* d, u32* ds) {
    return SuptMISCReadPCIDevFile(0x8086, 0x1229, 0, 0, path, v, vs, d, ds);
  };
  // A rejected argument leaves the outputs alone: the vendor buffer and its size still hold their
  // first values after these six calls.
  EXPECT_EQ(call(nullptr, vendor, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call("", vendor, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), nullptr, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, nullptr, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, nullptr, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, device, nullptr), 271);
  EXPECT_STREQ(vendor, "stale");
  EXPECT_EQ(vendorSize, 32u);

  // A missing file is not treated like a missing argument: the names are emptied and the sizes set
  // to 0, as for an unknown vendor.
  EXPECT_EQ(call(dir_.file("absent.ids").c_str(), vendor, &vendorSize, device, &deviceSize), 7);
  EXPECT_STREQ(vendor, "");
  EXPECT_STREQ(device, "");
  EXPECT_EQ(vendorSize, 0u);
  EXPECT_EQ(deviceSize, 0u);

  strcpy(vendor, "stale");
  vendorSize = deviceSize = 32;
  u32 allocations = ktr::test::sweep_allocation_failures(
      [&] { call(file.c_str(), vendor, &vendorSize, device, &deviceSize); },
      [&](u32) {
        EXPECT_STREQ(vendor, "");
        EXPECT_EQ(vendorSize, 0u);
      });
  EXPECT_EQ(allocations, 1u);
  // The sweep discards the status, so one more failing call checks that it is 272. The sizes are
  // set again because a failed call leaves vendorSize at 0.
  ktr::test::fail_nth_allocation(1);
  vendorSize = deviceSize = 32;
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, device, &deviceSize), 272);
  ktr::test::fail_nth_allocation(0);
}

}  // namespace

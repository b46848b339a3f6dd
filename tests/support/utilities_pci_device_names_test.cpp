#include <ktrbas/support/utilities.h>

#include <gtest/gtest.h>

#include <string>

#include "support/alloc_fault.h"
#include "testkit/temp_dir.h"
#include "testkit/wide_guarded_buffer.h"

namespace {

using ktr::testkit::GuardedBuffer;

const char kDeviceNames[] =
    "; device names\n"
    "V\tf3d0\tQuon Inc.\n"
    "D\t0001\tQRAC 2\t\n"
    "O\tf3d0\tQuon\tmore\tfields\n"
    "S\t0001\tQRAC 2/Si\n"
    "D\t0002\tQRAC 3\n"
    "D\t0001\tQRAC 2 again\n"  // never reached: the first 0001 ends the search
    "V\tf1a7\tTamsin Logic Corp.\r\n"
    "D\t1229\r\n"  // two fields only: skipped
    "D\t4c29\tTL-557 Ethernet;a comment\r\n"
    "O\tf1a7\tTamsin branded\r\n"
    "S\t0001\tWireDash 100B\r\n"
    "S\t0002\tWireDash 100+\r\n"
    "o\tf3d0\tQuon branded\n"  // record types in either case
    "s\t0001\tQuon NIC\n"
    "d\t4c15\tTL-97 Audio\n"
    "V\tf4e1\tVexgrain\n"
    "V\tf3d0\tQuon again\n"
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
  for (const Lookup& c : {
           Lookup{0xF1A7, 0x4C29, 0xF1A7, 0x0002, 0, "Tamsin Logic Corp.", "WireDash 100+"},
           Lookup{0xF1A7, 0x4C29, 0xF1A7, 0x0009, 0, "Tamsin Logic Corp.", "Tamsin branded"},
           Lookup{0xF1A7, 0x4C29, 0xF3D0, 0x0001, 0, "Tamsin Logic Corp.", "Quon NIC"},
           Lookup{0xF1A7, 0x4C29, 0x1234, 0x0001, 0, "Tamsin Logic Corp.", "TL-557 Ethernet"},
           Lookup{0xF1A7, 0x4C15, 0x0000, 0x0000, 0, "Tamsin Logic Corp.", "TL-97 Audio"},
           Lookup{0xF3D0, 0x0001, 0xF3D0, 0x0001, 0, "Quon Inc.", "QRAC 2/Si"},
           Lookup{0xF3D0, 0x0001, 0xF3D0, 0x0007, 0, "Quon Inc.", "Quon"},
           Lookup{0xF3D0, 0x0001, 0x0000, 0x0000, 0, "Quon Inc.", "QRAC 2"},
           Lookup{0xF3D0, 0x0002, 0x0000, 0x0000, 0, "Quon Inc.", "QRAC 3"},
       }) {
    expect_lookup(file, c);
  }
}

TEST_F(UtilitiesPciDeviceNames, NotFound) {
  std::string file = write(kDeviceNames);
  for (const Lookup& c : {
           Lookup{0xF1A7, 0x9999, 0, 0, 7, "Tamsin Logic Corp.", ""},  // vendor without the device
           Lookup{0xF4E1, 0x0000, 0, 0, 7, "Vexgrain", ""},             // vendor without devices
           Lookup{0x1234, 0x0001, 0, 0, 7, "", ""},
           // The search ends with the first vendor block: a later one of the
           // same ID is not read.
           Lookup{0xF3D0, 0x0003, 0, 0, 7, "Quon Inc.", ""},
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
  std::string longName(8450 - std::string("V\tf1a7\t\n").size(), 'n');
  std::string file = write("V\tf1a7\t" + longName + "\nD\t4c29\tNIC\n");
  GuardedBuffer<char> vendor(9000, "");
  GuardedBuffer<char> device(16, "");
  u32 vendorSize = 9000, deviceSize = 16;
  EXPECT_EQ(SuptMISCReadPCIDevFile(0xF1A7, 0x4C29, 0, 0, file.c_str(), vendor.data(), &vendorSize, device.data(),
                                   &deviceSize),
            0);
  EXPECT_EQ(vendor.text(), longName);
  EXPECT_EQ(vendorSize, longName.size());

  // The tail of a longer line is not a record of its own, even where it
  // starts right at the longest length.
  std::string tooLong = "; " + std::string(8448, 'x') + "V\tf1a7\tFrom the tail\n";
  expect_lookup(write(tooLong + "V\tf1a7\tTamsin\nD\t4c29\tNIC\n"), Lookup{0xF1A7, 0x4C29, 0, 0, 0, "Tamsin", "NIC"});
}

TEST_F(UtilitiesPciDeviceNames, NamesAreCutToTheirBuffers) {
  std::string file = write(kDeviceNames);
  struct Case {
    u32 vendorCapacity, deviceCapacity;
    const char* vendorName;
    const char* deviceName;
  };
  for (const Case& c : {Case{5, 3, "Quon", "QR"}, Case{1, 1, "", ""}, Case{10, 10, "Quon Inc.", "QRAC 2/Si"}}) {
    GuardedBuffer<char> vendor(c.vendorCapacity, "");
    GuardedBuffer<char> device(c.deviceCapacity, "");
    u32 vendorSize = c.vendorCapacity, deviceSize = c.deviceCapacity;
    EXPECT_EQ(SuptMISCReadPCIDevFile(0xF3D0, 0x0001, 0xF3D0, 0x0001, file.c_str(), vendor.data(), &vendorSize,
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
  u32 vendorSize = 0, deviceSize = 0;
  EXPECT_EQ(SuptMISCReadPCIDevFile(0xF3D0, 0x0001, 0, 0, file.c_str(), vendor.data(), &vendorSize, device.data(),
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
  auto call = [&](const char* path, char* v, u32* vs, char* d, u32* ds) {
    return SuptMISCReadPCIDevFile(0xF1A7, 0x4C29, 0, 0, path, v, vs, d, ds);
  };
  EXPECT_EQ(call(nullptr, vendor, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call("", vendor, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), nullptr, &vendorSize, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, nullptr, device, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, nullptr, &deviceSize), 271);
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, device, nullptr), 271);
  EXPECT_STREQ(vendor, "stale");
  EXPECT_EQ(vendorSize, 32u);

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
  ktr::test::fail_nth_allocation(1);
  vendorSize = deviceSize = 32;
  EXPECT_EQ(call(file.c_str(), vendor, &vendorSize, device, &deviceSize), 272);
  ktr::test::fail_nth_allocation(0);
}

}  // namespace

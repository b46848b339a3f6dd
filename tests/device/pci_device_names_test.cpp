// The device layer's name lookup passes every argument to the support
// layer's device-name file reader.
#include <gtest/gtest.h>
#include <ktrbas/device/pci.h>
#include <ktrbas/support/utilities.h>

#include <string>

#include "testkit/temp_dir.h"

namespace {

TEST(PciDeviceNames, SameAnswersAsTheSupportLayer) {
  ktr::testkit::TempDir dir;
  std::string file = dir.write("pci.ids",
                               "V\tf2c4\tBrell Networks\n"
                               "D\t5a21\tNetLink BRL4221\n"
                               "O\tf3d0\tQuon\n"
                               "S\t0a16\tSolberic NIC\n");
  struct Case {
    u16 vendor, device, subsystem_vendor, subsystem;
    u32 vendor_room, device_room;
  } cases[] = {
      {0xF2C4, 0x5A21, 0xF3D0, 0x0A16, 64, 64},
      {0xF2C4, 0x5A21, 0, 0, 64, 64},
      {0xF2C4, 0x5A21, 0xF3D0, 0x0A16, 4, 64},
      {0xF1A7, 0x4C29, 0, 0, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device << " " << c.subsystem_vendor << ":"
                                    << c.subsystem << " rooms " << c.vendor_room << "/" << c.device_room);
    char vendor[64] = "x", device[64] = "x", vendor_expected[64] = "x", device_expected[64] = "x";
    u32 vendor_size = c.vendor_room, device_size = c.device_room;
    u32 vendor_size_expected = c.vendor_room, device_size_expected = c.device_room;
    s32 status = SMReadPCIDevFile(c.vendor, c.device, c.subsystem_vendor, c.subsystem, file.c_str(), vendor,
                                  &vendor_size, device, &device_size);
    s32 expected = SuptMISCReadPCIDevFile(c.vendor, c.device, c.subsystem_vendor, c.subsystem, file.c_str(),
                                          vendor_expected, &vendor_size_expected, device_expected,
                                          &device_size_expected);
    EXPECT_EQ(status, expected);
    EXPECT_STREQ(vendor, vendor_expected);
    EXPECT_STREQ(device, device_expected);
    EXPECT_EQ(vendor_size, vendor_size_expected);
    EXPECT_EQ(device_size, device_size_expected);
  }
  char vendor[64], device[64];
  u32 vendor_size = 64, device_size = 64;
  ASSERT_EQ(SMReadPCIDevFile(0xF2C4, 0x5A21, 0xF3D0, 0x0A16, file.c_str(), vendor, &vendor_size, device, &device_size),
            0);
  EXPECT_STREQ(vendor, "Brell Networks");
  EXPECT_STREQ(device, "Solberic NIC");
}

}  // namespace

// The port and physical-memory entry points, before and after the user-mode
// attach that brings up memory and port access.
#include <ktrbas/device/memport.h>
#include <ktrbas/device/module.h>

#include <gtest/gtest.h>

#include <vector>

#include "testkit/devframe_machine.h"

namespace {

// The module attach alone leaves memory and port access down. The entry points must then fail
// without opening the device, and work once IsModuleDeviceAttached has opened it.
TEST(ModulePortMemoryEntry, WorkOnlyAfterAUserModeAttach) {
  ktr::testkit::DevframeMachine sim;
  sim.machine.ports().set_value(0x84, 0x5A);
  const std::vector<u8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  sim.machine.memory().place(0xF0000, bytes);
  ASSERT_TRUE(sim.attach_module());
  ASSERT_EQ(pMIOCtxData, nullptr) << "the module attach leaves the device closed";
  // These entry points do not attach the device.
  EXPECT_EQ(KTRBASPPReadBT(0x84), 0xFF);
  // The read has valid memory behind it, so its failure comes from the closed device alone.
  u8 buffer[8] = {};
  EXPECT_FALSE(KTRBASPhysicalMemoryRead(0xF0000, buffer, sizeof buffer));
  EXPECT_EQ(modDeviceStateG, FERX_STATE_DETACHED);

  ASSERT_TRUE(IsModuleDeviceAttached());
  ASSERT_NE(pMIOCtxData, nullptr) << "the user-mode attach brings up memory and ports";
  // The port held 0x5A all along, so the 0xFF above was the failure answer and not port data.
  EXPECT_EQ(KTRBASPPReadBT(0x84), 0x5A);
  ASSERT_TRUE(KTRBASPhysicalMemoryRead(0xF0000, buffer, sizeof buffer));
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 8), bytes);
  const u8 written[2] = {0xAB, 0xCD};
  ASSERT_TRUE(KTRBASPhysicalMemoryWrite(0xF0004, written, 2));
  // Reads the two bytes back into the front of the buffer, over the 1 and 2 from the first read.
  ASSERT_TRUE(KTRBASPhysicalMemoryRead(0xF0004, buffer, 2));
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(buffer[1], 0xCD);

  // Drops the byte read above from the log, so exactly the next three accesses are counted.
  sim.machine.ports().clear_log();
  EXPECT_EQ(KTRBASPPWriteBT(0x80, 0x12), 0);
  EXPECT_EQ(KTRBASPPWriteDW(0x86, 0xBEEF), 0);
  KTRBASPPReadDW(0x88);
  auto log = sim.machine.ports().log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].width, 1u);
  EXPECT_EQ(log[0].value, 0x12u);
  EXPECT_EQ(log[1].width, 2u) << "the DW entry points are 16 bits wide";
  EXPECT_EQ(log[1].value, 0xBEEFu);
  EXPECT_EQ(log[2].width, 2u);

  // Closing through the context record also takes down memory and port access, while the module
  // itself stays attached.
  EXPECT_TRUE(KTRBASClose(pMHCDG));
  EXPECT_EQ(pMIOCtxData, nullptr) << "closed with the device";
}

}  // namespace

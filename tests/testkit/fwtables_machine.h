// A simulated server for the firmware table tests: physical memory
// attached, a user-mode device context for the discovery to fill, the
// discovery's records and access mode reset, and the platform kind chosen.
//
//   ktr::testkit::FirmwareMachine m;
//   m.firmware.smbios(table);
//   ASSERT_EQ(SMBIOSAttach(), 0);
//   EXPECT_EQ(m.records().smbiosInfo.numStructs, 3);
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/firmware/tables.h>

#include "firmware/discovery_records.h"
#include "sim/firmware_image.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"

namespace ktr::testkit {

// Clears the discovery's working records and access mode.
void reset_discovery();

// A sound RCI table of two sub-tables: a short one of 10 bytes and one with
// the long length form of 40 bytes.
sim::RciTable two_sub_table_rci();

class FirmwareMachine {
 public:
  explicit FirmwareMachine(u32 osType = 3);
  ~FirmwareMachine();
  FirmwareMachine(const FirmwareMachine&) = delete;
  FirmwareMachine& operator=(const FirmwareMachine&) = delete;

  fw::DiscoveryRecords& records() { return fw::discovery_records(); }
  // The user-mode device context the attach fills.
  UHBASDeviceContext context{};

  SimMachine sim;
  sim::FirmwareImage firmware{sim.machine};

 private:
  OsTypeScope os_type_;
  AttachedMemIO memio_;
  UHBASDeviceContext* previous_context_;
};

}  // namespace ktr::testkit

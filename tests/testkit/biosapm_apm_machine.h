// A simulated server for the APM path: the base driver's SMI buffer behind
// its sysfs files and device node, the PC's CMOS banks and ports, the
// memory and port access attached, a private IPC directory for the APM
// mutex, and the module's device handle.
//
//   ktr::testkit::ApmMachine m;                         // sysfs and node
//   m.answer_on(m.ports.rtc, 0x70, 0xB0);               // the firmware's route
//   ASSERT_EQ(m.attach(0xDA), TRUE);                    // APMAttach
//   EXPECT_EQ(APMCommand(buffer, 198), 0);
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/types.h>

#include <memory>
#include <vector>

#include "sim/apm_handler.h"
#include "sim/base_driver.h"
#include "sim/port_space.h"
#include "testkit/devio_machine.h"
#include "testkit/sim_machine.h"
#include "testkit/sync_ipc_dir.h"

namespace ktr::testkit {

class ApmMachine {
 public:
  struct Options {
    bool sysfs = true;
    bool device_node = true;
    // Open the device node as the module's device file; without it the
    // handle is 2, as after a user-mode attach that found no device file.
    bool open_device = true;
  };

  // The physical address of the base driver's SMI buffer.
  static constexpr u32 kSmiAddress = 0x3C5A7100;

  ApmMachine() : ApmMachine(Options{}) {}
  explicit ApmMachine(Options options);
  ~ApmMachine();
  ApmMachine(const ApmMachine&) = delete;
  ApmMachine& operator=(const ApmMachine&) = delete;

  // The firmware's handler on a route: the bank and first offset of the
  // address bytes, and the raise port.
  sim::ApmHandler& answer_on(std::shared_ptr<sim::CmosBank> bank, u8 firstOffset, u16 raisePort);
  // The usual route (address in the RTC bank at 0x70, raise at 0xB0), then
  // APMAttach for a system using it; the port log starts empty after.
  booln attach_on_rtc_route(u8 systemId);
  // APMAttach with host system information of that system ID.
  booln attach(u8 systemId, u16 twoByteId = 0);
  // The 9-byte host system information of a system.
  static std::vector<u8> host_sys_info(u8 systemId, u16 twoByteId);

  // Port accesses since the last clear, CMOS ports and the APM ports.
  std::vector<sim::PortAccess> port_log() { return sim.machine.ports().log(); }
  void clear_port_log() { sim.machine.ports().clear_log(); }

  SimMachine sim;
  SyncIpcDir ipc;
  PcPorts ports;
  sim::BaseDriver driver;
  std::unique_ptr<AttachedMemIO> memio;
  std::unique_ptr<sim::ApmHandler> handler;
  s32 deviceHandle = 2;

 private:
  FERXModuleContextData record_{};
  FERXModuleContextData* savedRecord_;
  s32 savedDeviceState_;
};

}  // namespace ktr::testkit

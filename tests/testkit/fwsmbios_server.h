// A simulated server answered by the library's own request dispatcher: the
// firmware the test lays out, discovered by the table discovery, the PC's
// CMOS banks, and the dispatcher's back ends joined to the library's real
// memory, CMOS, port and table functions. attach() then runs the cached
// fetches of a device attach (host system information, SMBIOS and MP table
// information, the processor map) through the dispatcher.
//
//   ktr::testkit::SimulatedServer server;
//   server.machine.firmware.smbios(table);
//   ASSERT_TRUE(server.attach());
//   ... SMBIOSGetStruct(...) ...
#pragma once

#include <ktrbas/device/module.h>

#include "device/dispatcher_backends.h"
#include "testkit/devio_machine.h"
#include "testkit/fwtables_machine.h"

namespace ktr::testkit {

class SimulatedServer {
 public:
  SimulatedServer();
  ~SimulatedServer();
  SimulatedServer(const SimulatedServer&) = delete;
  SimulatedServer& operator=(const SimulatedServer&) = delete;

  // Discovers the tables and fills the module context record's caches the
  // way the device attach does; false when discovery found no table or the
  // host system information request failed.
  bool attach();

  FirmwareMachine machine;
  PcPorts ports;
  FERXModuleContextData record{};

 private:
  FERXModuleContextData* savedRecord_;
  FERXDeviceIoControlFN savedRequest_;
};

}  // namespace ktr::testkit

// A simulated server with the registration files the support layer needs, so
// that the module attach succeeds, and the module attached for one test:
//
//   ktr::testkit::DevframeMachine sim;      // registration files and SMBIOS in place
//   ASSERT_TRUE(sim.attach_module());       // the library's load-time attach
//   ... hardware calls ...
//                                           // detached again at scope end
#pragma once

#include <string>

#include "sim/firmware_image.h"
#include "testkit/sim_machine.h"

namespace ktr::testkit {

class DevframeMachine : public SimMachine {
 public:
  // Without firmware the user-mode attach finds no SMBIOS table; a test can
  // add it later with install_firmware().
  explicit DevframeMachine(bool withFirmware = true);
  void install_firmware();
  ~DevframeMachine();

  // The load-time attach of the library; undone by the destructor.
  bool attach_module();
  // Undoes every attach still counted.
  void detach_module();

  // The machine's firmware: an SMBIOS table with a system information
  // structure, so that the user-mode attach finds its tables.
  sim::FirmwareImage firmware{machine};

  // Real folders named by the registration file.
  std::string vardata;
  std::string ini_folder;
};

}  // namespace ktr::testkit

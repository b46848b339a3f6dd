// A simulated server installed as host() for one test, with a private root
// folder that serves the fixed system paths it does not model as real files:
//
//   ktr::testkit::SimMachine sim;
//   sim.provide("/etc/zureg.ini", "x=/opt/p/zureg.cfg\n");
//   sim.machine.memory().place(0xF0000, bytes);
//   ... library code under test ...
#pragma once

#include <string>
#include <string_view>

#include "sim/installed_host.h"
#include "sim/sim_host.h"
#include "testkit/temp_dir.h"

namespace ktr::testkit {

class SimMachine {
 public:
  SimMachine();
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Writes a real file at an absolute system path under the root; returns
  // the real path.
  std::string provide(std::string_view system_path, const std::string& content) const;
  // The real file behind a system path.
  std::string real_path(std::string_view system_path) const;

  TempDir root;
  sim::SimHost machine;

 private:
  sim::InstalledHost installed_{machine};
};

}  // namespace ktr::testkit

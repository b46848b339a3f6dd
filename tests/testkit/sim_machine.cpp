#include "testkit/sim_machine.h"

#include <cstdlib>

namespace ktr::testkit {

SimMachine::SimMachine() { machine.files().set_root(root.path()); }

std::string SimMachine::real_path(std::string_view system_path) const {
  // System paths are absolute; a relative one is a mistake in the test.
  if (system_path.empty() || system_path.front() != '/') std::abort();
  return root.path() + std::string(system_path);
}

std::string SimMachine::provide(std::string_view system_path, const std::string& content) const {
  std::string real = real_path(system_path);
  root.write(std::string(system_path.substr(1)), content);
  return real;
}

}  // namespace ktr::testkit

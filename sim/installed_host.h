// Installs a host as the machine in use for the life of a scope, and puts
// back the one that was in use before.
#pragma once

#include "platform/host.h"

namespace ktr::sim {

class InstalledHost {
 public:
  explicit InstalledHost(Host& machine);
  ~InstalledHost();
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;

 private:
  Host* previous_;
};

}  // namespace ktr::sim

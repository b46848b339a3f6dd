#include "sim/installed_host.h"

namespace ktr::sim {

InstalledHost::InstalledHost(Host& machine) : previous_(&host()) { set_host(&machine); }

// The Linux host is the default, restored by installing nothing.
InstalledHost::~InstalledHost() { set_host(previous_ == &linux_host() ? nullptr : previous_); }

}  // namespace ktr::sim

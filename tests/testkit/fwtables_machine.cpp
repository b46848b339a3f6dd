#include "testkit/fwtables_machine.h"

namespace ktr::testkit {

void reset_discovery() {
  fw::discovery_records() = fw::DiscoveryRecords{};
  fw::set_smbios_access_mode(SMBIOS_ACCESS_NONE);
}

FirmwareMachine::FirmwareMachine(u32 osType) : os_type_(osType), previous_context_(pUHCDG) {
  reset_discovery();
  pUHCDG = &context;
}

FirmwareMachine::~FirmwareMachine() {
  pUHCDG = previous_context_;
  reset_discovery();
}

}  // namespace ktr::testkit

#include "testkit/fwtables_machine.h"

#include "firmware/source_report.h"

namespace ktr::testkit {

sim::RciTable two_sub_table_rci() {
  sim::RciTable rci;
  sim::RciSubTable a, b;
  a.body.assign(10, 1);
  b.long_length = true;
  b.body.assign(40, 2);
  rci.sub_tables = {a, b};
  return rci;
}

void reset_discovery() {
  fw::discovery_records() = fw::DiscoveryRecords{};
  fw::set_smbios_access_mode(SMBIOS_ACCESS_NONE);
  fw::source_report_begin();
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

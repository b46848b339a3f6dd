/*
 * Builds and tears down the simulated server for APM tests. The constructor opens a handle on the
 * simulated driver and puts its own record and the attached state into the module's globals; the
 * destructor puts the old values back. attach_on_rtc_route sets the handler first, then attaches
 * and clears the port log.
 */
#include "testkit/biosapm_apm_machine.h"

#include <ktrbas/device/apm.h>

#include <fcntl.h>

#include "platform/host.h"

namespace ktr::testkit {

namespace {

sim::BaseDriver::Options driver_options(const ApmMachine::Options& options) {
  sim::BaseDriver::Options driver;
  driver.sysfs = options.sysfs;
  driver.device_node = options.device_node;
  // Four different bytes, so that a byte in the wrong CMOS place shows.
  driver.physical_address = ApmMachine::kSmiAddress;
  return driver;
}

}  // namespace

ApmMachine::ApmMachine(Options options)
    : ports(install_pc_ports(sim.machine)),
      driver(sim.machine, driver_options(options)),
      memio(std::make_unique<AttachedMemIO>()),
      savedRecord_(pMHCDG),
      savedDeviceState_(modDeviceStateG) {
  if (options.open_device) {
    int fd = ktr::host().open(sim::BaseDriver::kDeviceNode, O_RDWR, 0);
    // If neither path opens, the handle keeps 2, which the destructor takes as nothing to close.
    if (fd == -1) fd = ktr::host().open(sim::BaseDriver::kSmiData, O_RDWR, 0);
    if (fd != -1) deviceHandle = fd;
  }
  record_.deviceHandle = deviceHandle;
  pMHCDG = &record_;
  modDeviceStateG = FERX_STATE_ATTACHED;
}

ApmMachine::~ApmMachine() {
  // Detaching comes first, while the handle is open and pMHCDG still points to record_.
  APMDetach();
  if (deviceHandle != 2) ktr::host().close(deviceHandle);
  pMHCDG = savedRecord_;
  modDeviceStateG = savedDeviceState_;
}

sim::ApmHandler& ApmMachine::answer_on(std::shared_ptr<sim::CmosBank> bank, u8 firstOffset, u16 raisePort) {
  // The new handler is built before the assignment destroys the old one, so both exist for a
  // moment.
  handler = std::make_unique<sim::ApmHandler>(
      sim.machine, driver, sim::ApmHandler::Options{.cmos = std::move(bank), .first_offset = firstOffset,
                                                    .raise_port = raisePort});
  return *handler;
}

std::vector<u8> ApmMachine::host_sys_info(u8 systemId, u16 twoByteId) {
  std::vector<u8> info(FERX_HOST_SYS_INFO_SIZE, 0);
  info[0] = systemId;
  // Low byte first: 0x0123 puts 0x23 at 2 and 0x01 at 3.
  info[2] = static_cast<u8>(twoByteId);
  info[3] = static_cast<u8>(twoByteId >> 8);
  return info;
}

booln ApmMachine::attach_on_rtc_route(u8 systemId) {
  answer_on(ports.rtc, 0x70, 0xB0);
  booln attached = attach(systemId);
  clear_port_log();
  return attached;
}

booln ApmMachine::attach(u8 systemId, u16 twoByteId) {
  std::vector<u8> info = host_sys_info(systemId, twoByteId);
  return APMAttach(info.data());
}

}  // namespace ktr::testkit

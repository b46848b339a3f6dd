/*
 * Shapes a simulated machine by the accesses it refuses, so that the library's own probing picks
 * the back end under test. The mode must be selected before AttachedMemIO is built, because the
 * attach does the probing. The two scope classes then pair an attach with its detach.
 */
#include "testkit/devio_machine.h"

#include <ktrbas/device/memport.h>
#include <ktrbas/device/pci.h>

#include <cerrno>

namespace ktr::testkit {

void select_memory_mode(sim::SimHost& machine, MemoryMode mode) {
  switch (mode) {
    case MemoryMode::mapped: break;
    // Opening the device is left alone here; only the mapping fails, every time it is tried.
    case MemoryMode::positioned: machine.faults().fail_mmap("/dev/mem", EPERM, sim::Repeat::always); break;
    case MemoryMode::none: machine.faults().fail_open("/dev/mem", EACCES, sim::Repeat::always); break;
  }
}

void select_port_mode(sim::SimHost& machine, PortMode mode) {
  // For instructions nothing is changed, so iopl keeps the machine's own answer.
  if (mode == PortMode::dev_port) machine.faults().refuse_iopl(EPERM, sim::Repeat::always);
}

std::string name_of(MemoryMode mode) {
  switch (mode) {
    case MemoryMode::mapped: return "mapped";
    case MemoryMode::positioned: return "positioned";
    case MemoryMode::none: return "none";
  }
  // Reached only by a value outside the enum.
  return "?";
}

std::string name_of(PortMode mode) { return mode == PortMode::instructions ? "instructions" : "dev_port"; }

PcPorts install_pc_ports(sim::SimHost& machine) {
  PcPorts ports;
  ports.rtc = sim::CmosBank::install(machine.ports(), 0x70, {.registers = 128, .rtc = true});
  ports.upper = sim::CmosBank::install(machine.ports(), 0x72, {.registers = 256});
  ports.maker = sim::CmosBank::install(machine.ports(), 0x78, {.registers = 256});
  ports.delay = sim::PostCodePort::install(machine.ports());
  return ports;
}

AttachedMemIO::AttachedMemIO() : attached_(AttachMemIO() == TRUE) {}
AttachedMemIO::~AttachedMemIO() { DetachMemIO(); }

AttachedPciLock::AttachedPciLock() { PCIOSAttach(); }
AttachedPciLock::~AttachedPciLock() { PCIOSDetach(); }

}  // namespace ktr::testkit

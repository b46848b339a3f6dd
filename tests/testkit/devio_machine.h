// The simulated server set up for the memory, port and PCI back ends: the
// ways of access a process may have, chosen by what the machine refuses,
// and the memory and port context attached for one test.
//
//   ktr::testkit::SimMachine sim;
//   ktr::testkit::select_memory_mode(sim.machine, ktr::testkit::MemoryMode::positioned);
//   ktr::testkit::AttachedMemIO attached;   // probes the modes
#pragma once

#include <ktrbas/support/attach.h>

#include <memory>
#include <string>

#include "sim/cmos_bank.h"
#include "sim/post_code_port.h"
#include "sim/sim_host.h"

namespace ktr::testkit {

// mapped: "/dev/mem" maps; positioned: mmap is refused, so memory is read at
// an offset; none: "/dev/mem" does not open.
enum class MemoryMode { mapped, positioned, none };
// instructions: iopl(3) is allowed; dev_port: it is refused, so ports go
// through "/dev/port".
enum class PortMode { instructions, dev_port };

void select_memory_mode(sim::SimHost& machine, MemoryMode mode);
void select_port_mode(sim::SimHost& machine, PortMode mode);
std::string name_of(MemoryMode mode);
std::string name_of(PortMode mode);

// The CMOS banks and the delay port of a PC: the RTC's bank at 0x70/0x71
// (128 bytes), the upper bank at 0x72/0x73 and the maker's bank at 0x78/0x79
// (256 bytes each), and port 0x80.
struct PcPorts {
  std::shared_ptr<sim::CmosBank> rtc;
  std::shared_ptr<sim::CmosBank> upper;
  std::shared_ptr<sim::CmosBank> maker;
  std::shared_ptr<sim::PostCodePort> delay;
};
PcPorts install_pc_ports(sim::SimHost& machine);

// AttachMemIO for the life of a scope.
class AttachedMemIO {
 public:
  AttachedMemIO();
  ~AttachedMemIO();
  AttachedMemIO(const AttachedMemIO&) = delete;
  AttachedMemIO& operator=(const AttachedMemIO&) = delete;
  bool attached() const { return attached_; }

 private:
  bool attached_;
};

// The PCI lock for the life of a scope.
class AttachedPciLock {
 public:
  AttachedPciLock();
  ~AttachedPciLock();
  AttachedPciLock(const AttachedPciLock&) = delete;
  AttachedPciLock& operator=(const AttachedPciLock&) = delete;
};

// The platform kind for the life of a scope.
class OsTypeScope {
 public:
  explicit OsTypeScope(u32 type) : previous_(gOSType) { gOSType = type; }
  ~OsTypeScope() { gOSType = previous_; }
  OsTypeScope(const OsTypeScope&) = delete;
  OsTypeScope& operator=(const OsTypeScope&) = delete;

 private:
  u32 previous_;
};

}  // namespace ktr::testkit

// The firmware's APM handler as the simulated machine offers it: a write of
// 0xA0 to its raise port makes it read the SMI buffer's physical address
// from four CMOS bytes, and, when that is the base driver's buffer, run the
// command in the buffer and leave its reply there.
//
//   ktr::sim::ApmHandler apm(machine, driver, {.cmos = ports.rtc, .first_offset = 0x70, .raise_port = 0xB0});
//   apm.on_command([](std::vector<uint8_t>& smi) { smi[1] = 0; });
//   ... APMCommand(...) ...
//   apm.raises();        // interrupts that found the buffer
//
// Without a command handler the model answers every command with completion
// code 0 in byte 1. A raise whose address is not the driver's buffer leaves
// the buffer alone and is counted as a stray.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/base_driver.h"
#include "sim/cmos_bank.h"

namespace ktr::sim {

class SimHost;

class ApmHandler {
 public:
  using CommandHandler = std::function<void(std::vector<uint8_t>& smi)>;

  struct Options {
    std::shared_ptr<CmosBank> cmos;  // the bank holding the address bytes
    uint8_t first_offset = 0x70;     // A's bytes 0 to 3 at first_offset ..
    uint16_t raise_port = 0xB0;
    uint8_t raise_value = 0xA0;
  };

  ApmHandler(SimHost& machine, BaseDriver& driver, const Options& options);

  void on_command(CommandHandler handler);

  // Interrupts that ran a command, and raises whose address was not the
  // driver's buffer.
  int raises() const;
  int strays() const;
  // The SMI buffer as the handler saw it at each command, before its reply.
  std::vector<std::vector<uint8_t>> commands() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ktr::sim

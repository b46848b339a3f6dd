// A CMOS bank behind an index port and the data port after it (0x70/0x71,
// 0x72/0x73, 0x78/0x79 ...). Writing the index port selects a register;
// the data port reads and writes the selected one. On the RTC's own bank
// bit 7 of the index is the NMI-disable bit and selects nothing.
//
// With the RTC modelled, register A shows the update-in-progress bit
// (bit 7) while an update runs, register C holds interrupt flags that a
// read clears, and register D reports valid RAM.
//
//   auto rtc = ktr::sim::CmosBank::install(machine.ports(), 0x70, {.rtc = true});
//   rtc->set_byte(0x10, 0x44);
//   rtc->begin_update(3);  // the next three reads of register A show UIP
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sim/port_space.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class CmosBank : public PortDevice {
 public:
  struct Options {
    unsigned registers = 128;    // 128 or 256
    bool rtc = false;            // RTC status registers A, C and D
    bool index_readback = true;  // the index port reads back the last index written; else it floats
  };

  static constexpr uint8_t kStatusA = 0x0A;
  static constexpr uint8_t kStatusC = 0x0C;
  static constexpr uint8_t kStatusD = 0x0D;
  static constexpr uint8_t kUpdateInProgress = 0x80;
  static constexpr uint8_t kValidRam = 0x80;

  CmosBank(uint16_t index_port, Options options);
  // A bank attached to the ports at index_port and index_port + 1.
  static std::shared_ptr<CmosBank> install(PortSpace& ports, uint16_t index_port, Options options);
  static std::shared_ptr<CmosBank> install(PortSpace& ports, uint16_t index_port) {
    return install(ports, index_port, Options{});
  }

  uint8_t byte(uint8_t reg) const;
  void set_byte(uint8_t reg, uint8_t value);
  // The value last written to the index port.
  uint8_t index() const;
  void set_index(uint8_t value);

  // The next reads of register A show the update in progress.
  void begin_update(unsigned reads);
  // Interrupt flags that register C shows until it is read.
  void raise_flags(uint8_t flags);
  unsigned status_c_reads() const;

  uint32_t read_port(uint16_t port, unsigned width) override;
  void write_port(uint16_t port, unsigned width, uint32_t value) override;

 private:
  uint8_t selected() const;  // the register the index selects; mutex_ held
  uint8_t read_selected();

  const uint16_t index_port_;
  const Options options_;
  mutable Mutex mutex_;
  std::array<uint8_t, 256> registers_{};
  uint8_t index_ = 0;
  unsigned update_reads_ = 0;
  uint8_t flags_ = 0;
  unsigned status_c_reads_ = 0;
};

}  // namespace ktr::sim

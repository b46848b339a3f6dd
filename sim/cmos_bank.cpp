/*
 * Models an index and data port pair over a register array: a write to the index port stores the
 * selection that later data port accesses use. Port accesses pass through the RTC's special cases
 * when those are enabled, while byte() and set_byte() reach the stored registers directly. One
 * mutex guards all changing state, and the private helpers expect it to be held.
 */
#include "sim/cmos_bank.h"

namespace ktr::sim {

namespace {
constexpr uint8_t kNmiDisable = 0x80;
constexpr uint8_t kStatusAWritable = 0x7F;  // the UIP bit is the clock's own
}  // namespace

CmosBank::CmosBank(uint16_t index_port, Options options) : index_port_(index_port), options_(options) {}

std::shared_ptr<CmosBank> CmosBank::install(PortSpace& ports, uint16_t index_port, Options options) {
  auto bank = std::make_shared<CmosBank>(index_port, options);
  // Two ports are claimed, so the port functions can treat whichever is not the index port as the
  // data port.
  ports.attach(index_port, 2, bank);
  return bank;
}

uint8_t CmosBank::byte(uint8_t reg) const {
  std::lock_guard lock(mutex_);
  return registers_[reg % options_.registers];
}

void CmosBank::set_byte(uint8_t reg, uint8_t value) {
  std::lock_guard lock(mutex_);
  registers_[reg % options_.registers] = value;
}

uint8_t CmosBank::index() const {
  std::lock_guard lock(mutex_);
  return index_;
}

void CmosBank::set_index(uint8_t value) {
  std::lock_guard lock(mutex_);
  index_ = value;
}

void CmosBank::begin_update(unsigned reads) {
  // Replaces any count still left rather than adding to it.
  std::lock_guard lock(mutex_);
  update_reads_ = reads;
}

void CmosBank::raise_flags(uint8_t flags) {
  std::lock_guard lock(mutex_);
  flags_ |= flags;
}

unsigned CmosBank::status_c_reads() const {
  std::lock_guard lock(mutex_);
  return status_c_reads_;
}

// With the RTC, 0x8A selects register 0x0A. The modulo keeps the result inside the bank, so the
// register count must not be 0.
uint8_t CmosBank::selected() const {
  uint8_t reg = options_.rtc ? static_cast<uint8_t>(index_ & ~kNmiDisable) : index_;
  return static_cast<uint8_t>(reg % options_.registers);
}

uint8_t CmosBank::read_selected() {
  uint8_t reg = selected();
  if (options_.rtc) {
    if (reg == kStatusA) {
      // set_byte() can store bit 7, so it is masked here too: a stored 0x26 reads as 0xA6 during
      // an update and 0x26 afterwards.
      uint8_t value = registers_[reg] & kStatusAWritable;
      if (update_reads_ > 0) {
        --update_reads_;
        value |= kUpdateInProgress;
      }
      return value;
    }
    if (reg == kStatusC) {
      ++status_c_reads_;
      uint8_t value = flags_;
      // Reading consumes the flags, so a second read gives 0 unless more were raised.
      flags_ = 0;
      return value;
    }
    if (reg == kStatusD) return kValidRam;
  }
  return registers_[reg];
}

uint32_t CmosBank::read_port(uint16_t port, unsigned) {
  std::lock_guard lock(mutex_);
  // Reads back the raw index, NMI bit included; a bank without readback gives 0xFF.
  if (port == index_port_) return options_.index_readback ? index_ : 0xFF;
  return read_selected();
}

void CmosBank::write_port(uint16_t port, unsigned, uint32_t value) {
  std::lock_guard lock(mutex_);
  auto byte = static_cast<uint8_t>(value);
  if (port == index_port_) {
    index_ = byte;
    return;
  }
  uint8_t reg = selected();
  if (options_.rtc && (reg == kStatusC || reg == kStatusD)) return;  // read-only status
  if (options_.rtc && reg == kStatusA) byte &= kStatusAWritable;
  registers_[reg] = byte;
}

}  // namespace ktr::sim

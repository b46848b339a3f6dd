/*
 * Holds a configuration space as a byte vector and runs the VPD protocol on top of file-style
 * reads and writes. A write that covers the high byte of the VPD address register arms an
 * operation; each later read covering that byte counts down, and the read that finds nothing left
 * completes it before its bytes are copied out. Public methods that touch the bytes take mutex_,
 * and the private helpers rely on the caller holding it. The mutex is not recursive, so a locking
 * method must not be called with it held.
 */
#include "sim/pci_function.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>

namespace ktr::sim {

namespace {

constexpr size_t kVendorId = 0x00;
constexpr size_t kStatus = 0x06;
constexpr size_t kRevision = 0x08;
constexpr size_t kHeaderType = 0x0E;
constexpr size_t kCapabilityPointer = 0x34;
constexpr uint8_t kStatusCapabilityList = 0x10;
constexpr size_t kVpdAddress = 2;
constexpr size_t kVpdData = 4;
constexpr size_t kVpdCapabilityLength = 8;
constexpr uint16_t kVpdFlag = 0x8000;

[[noreturn]] void misuse(const char* what) {
  std::fprintf(stderr, "sim: PCI function: %s\n", what);  // NOLINT(cert-err33-c): a message on the way to abort()
  std::abort();
}

}  // namespace

PciFunction::PciFunction(PciLocation location, uint16_t vendor, uint16_t device, uint32_t class_code,
                         size_t config_size)
    : location_(location), vendor_(vendor), device_(device), config_size_(config_size), config_(config_size) {
  if (config_size < kHeaderSize) misuse("configuration space smaller than a header");
  config_[kVendorId] = static_cast<uint8_t>(vendor);
  config_[kVendorId + 1] = static_cast<uint8_t>(vendor >> 8);
  config_[kVendorId + 2] = static_cast<uint8_t>(device);
  config_[kVendorId + 3] = static_cast<uint8_t>(device >> 8);
  config_[kRevision] = 0x01;
  // Little-endian from 0x09: 0x020000 is stored as 00 00 02, leaving the base class at 0x0B.
  config_[kRevision + 1] = static_cast<uint8_t>(class_code);
  config_[kRevision + 2] = static_cast<uint8_t>(class_code >> 8);
  config_[kRevision + 3] = static_cast<uint8_t>(class_code >> 16);
}

std::vector<uint8_t> PciFunction::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

uint8_t PciFunction::u8_at(size_t offset) const {
  std::lock_guard lock(mutex_);
  return config_.at(offset);
}

uint16_t PciFunction::u16_at(size_t offset) const {
  std::lock_guard lock(mutex_);
  return static_cast<uint16_t>(config_.at(offset) | config_.at(offset + 1) << 8);
}

// Does not look at the VPD registers: poking the address register changes its bytes but starts no
// operation.
void PciFunction::poke(size_t offset, const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  if (offset + bytes.size() > config_.size()) misuse("poke past the configuration space");
  for (size_t i = 0; i < bytes.size(); ++i) config_[offset + i] = bytes[i];
}

void PciFunction::poke_u16(size_t offset, uint16_t value) {
  poke(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

uint8_t PciFunction::add_capability(uint8_t id, size_t length) {
  std::lock_guard lock(mutex_);
  // Rounded up to four bytes so the next capability starts aligned: length 6 takes 8 bytes.
  size_t aligned = (length + 3) / 4 * 4;
  if (length < 2 || next_free_ + aligned > kHeaderSize) misuse("capability does not fit the header");
  uint8_t offset = next_free_;
  config_[offset] = id;
  config_[offset + 1] = 0;
  // The header points at the first capability and each one points at the next: two of 8 bytes
  // leave 0x40 in byte 0x34 and 0x48 in byte 0x41.
  if (last_capability_ == 0) {
    config_[kCapabilityPointer] = offset;
  } else {
    config_[last_capability_ + 1] = offset;
  }
  config_[kStatus] |= kStatusCapabilityList;
  last_capability_ = offset;
  next_free_ = static_cast<uint8_t>(offset + aligned);
  return offset;
}

uint8_t PciFunction::add_vpd(std::vector<uint8_t> vpd, unsigned delay_polls) {
  // Takes the lock itself, so it must run before the lock below.
  uint8_t offset = add_capability(kVpdCapabilityId, kVpdCapabilityLength);
  std::lock_guard lock(mutex_);
  vpd_ = Vpd{offset, std::move(vpd), delay_polls, std::nullopt};
  return offset;
}

std::vector<uint8_t> PciFunction::vpd() const {
  std::lock_guard lock(mutex_);
  return vpd_ ? vpd_->bytes : std::vector<uint8_t>{};
}

unsigned PciFunction::vpd_reads_started() const {
  std::lock_guard lock(mutex_);
  return vpd_ ? vpd_->reads_started : 0;
}

bool PciFunction::read_only(size_t offset) const {
  // Covers 0x00 to 0x03 and 0x06 to 0x0B; the command register at 0x04 stays writable.
  if (offset < 4 || (offset >= kStatus && offset < kRevision + 4)) return true;
  if (offset == kHeaderType || offset == kCapabilityPointer) return true;
  // A capability's ID and next pointer are fixed; so is VPD beyond its registers.
  for (size_t at = config_[kCapabilityPointer], steps = 0; at >= kFirstCapability && at + 1 < kHeaderSize && steps < 64;
       ++steps) {
    if (offset == at || offset == at + 1) return true;
    // Poked next pointers may form a loop, which the 64-step limit ends; a zero pointer ends the
    // walk as well.
    at = config_[at + 1];
  }
  return false;
}

uint8_t PciFunction::vpd_byte(size_t address) const {
  // Past the VPD's bytes the EEPROM is blank.
  return address < vpd_->bytes.size() ? vpd_->bytes[address] : 0xFF;
}

void PciFunction::vpd_complete() {
  Vpd& vpd = *vpd_;
  size_t address = (config_[vpd.capability + kVpdAddress] | config_[vpd.capability + kVpdAddress + 1] << 8) & ~kVpdFlag;
  if (vpd.writing) {
    for (size_t i = 0; i < 4; ++i) {
      // Writing past the end grows the VPD and blanks the gap: with 10 bytes, a write at 12 fills
      // 10 and 11 with 0xFF.
      if (address + i >= vpd.bytes.size()) vpd.bytes.resize(address + i + 1, 0xFF);
      vpd.bytes[address + i] = config_[vpd.capability + kVpdData + i];
    }
    config_[vpd.capability + kVpdAddress + 1] &= static_cast<uint8_t>(~(kVpdFlag >> 8));
  } else {
    for (size_t i = 0; i < 4; ++i) config_[vpd.capability + kVpdData + i] = vpd_byte(address + i);
    config_[vpd.capability + kVpdAddress + 1] |= static_cast<uint8_t>(kVpdFlag >> 8);
  }
  // Later polls then leave the flag and data alone until a new address is written.
  vpd.pending.reset();
}

void PciFunction::vpd_address_written() {
  Vpd& vpd = *vpd_;
  vpd.writing = (config_[vpd.capability + kVpdAddress + 1] & (kVpdFlag >> 8)) != 0;
  if (!vpd.writing) ++vpd.reads_started;
  // The flag shows the previous state until the operation is done.
  if (vpd.writing) {
    config_[vpd.capability + kVpdAddress + 1] |= static_cast<uint8_t>(kVpdFlag >> 8);
  } else {
    config_[vpd.capability + kVpdAddress + 1] &= static_cast<uint8_t>(~(kVpdFlag >> 8));
  }
  // Replaces any operation still waiting. With a delay of 2, polls one and two count down and the
  // third completes.
  vpd.pending = vpd.delay;
}

void PciFunction::vpd_polled() {
  Vpd& vpd = *vpd_;
  if (!vpd.pending) return;
  if (*vpd.pending == 0) {
    vpd_complete();
  } else {
    --*vpd.pending;
  }
}

ssize_t PciFunction::read(void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  std::lock_guard lock(mutex_);
  if (static_cast<size_t>(offset) >= config_.size()) return 0;
  size_t start = static_cast<size_t>(offset);
  size_t n = count < config_.size() - start ? count : config_.size() - start;
  if (vpd_) {
    size_t flag_byte = vpd_->capability + kVpdAddress + 1;
    // A read of the low address byte alone is not a poll. With the capability at 0x40 the read
    // must cover 0x43.
    if (start <= flag_byte && flag_byte < start + n) vpd_polled();
  }
  auto* out = static_cast<uint8_t*>(buf);
  for (size_t i = 0; i < n; ++i) out[i] = config_[start + i];
  return static_cast<ssize_t>(n);
}

ssize_t PciFunction::write(const void* buf, size_t count, off_t offset) {
  if (offset < 0) return -EINVAL;
  std::lock_guard lock(mutex_);
  if (static_cast<size_t>(offset) >= config_.size()) return 0;
  size_t start = static_cast<size_t>(offset);
  size_t n = count < config_.size() - start ? count : config_.size() - start;
  const auto* in = static_cast<const uint8_t*>(buf);
  for (size_t i = 0; i < n; ++i) {
    // Bytes aimed at read-only registers are dropped yet counted in the result, so a caller sees a
    // full write.
    if (!read_only(start + i)) config_[start + i] = in[i];
  }
  if (vpd_) {
    // The high byte of the address register starts the operation.
    size_t flag_byte = vpd_->capability + kVpdAddress + 1;
    // Runs after the whole transfer is stored, so the direction flag is taken from the bytes just
    // written.
    if (start <= flag_byte && flag_byte < start + n) vpd_address_written();
  }
  return static_cast<ssize_t>(n);
}

}  // namespace ktr::sim

// One PCI function's configuration space: a type 0 header with its IDs and
// class code, a capability list a test builds, and optionally a VPD
// capability that answers the address/flag protocol after a delay.
//
//   PciFunction nic({0, 3, 0}, 0xF1A7, 0x5A0E, 0x020000);
//   nic.add_capability(0x01, 8);                 // power management
//   nic.add_vpd(vpd_bytes, /*delay_polls=*/2);   // ready on the third poll
//
// Reads and writes come through the function's /proc/bus/pci file. The IDs,
// status, revision, class code, header type and the capability pointer are
// read-only to writes, as on the hardware; poke() writes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

struct PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  bool operator==(const PciLocation&) const = default;
  // The bus and device-function word of the kernel's device list.
  uint16_t word() const { return static_cast<uint16_t>(bus << 8 | device << 3 | function); }
};

class PciFunction {
 public:
  static constexpr uint8_t kFirstCapability = 0x40;
  static constexpr uint8_t kVpdCapabilityId = 0x03;
  static constexpr size_t kHeaderSize = 256;
  static constexpr size_t kExtendedSize = 4096;

  // class_code: base class << 16 | subclass << 8 | programming interface.
  PciFunction(PciLocation location, uint16_t vendor, uint16_t device, uint32_t class_code,
              size_t config_size = kHeaderSize);

  PciLocation location() const { return location_; }
  uint16_t vendor() const { return vendor_; }
  uint16_t device() const { return device_; }
  size_t config_size() const { return config_size_; }

  std::vector<uint8_t> config() const;
  uint8_t u8_at(size_t offset) const;
  uint16_t u16_at(size_t offset) const;
  // Raw stores, past the read-only bytes.
  void poke(size_t offset, const std::vector<uint8_t>& bytes);
  void poke_u8(size_t offset, uint8_t value) { poke(offset, {value}); }
  void poke_u16(size_t offset, uint16_t value);

  // Appends a capability of length bytes (ID and next pointer included) to
  // the list and sets the status register's capability bit; its offset.
  uint8_t add_capability(uint8_t id, size_t length);
  // A VPD capability over the given VPD bytes: an address written with the
  // flag clear is ready (flag set, data register filled) on the poll after
  // delay_polls polls of the address register; one written with the flag
  // set stores the data register and clears the flag after the same delay.
  uint8_t add_vpd(std::vector<uint8_t> vpd, unsigned delay_polls);
  std::vector<uint8_t> vpd() const;
  // VPD reads started through the address register.
  unsigned vpd_reads_started() const;

  // The kernel file's transfers (a count, or a negated errno).
  ssize_t read(void* buf, size_t count, off_t offset);
  ssize_t write(const void* buf, size_t count, off_t offset);

 private:
  struct Vpd {
    uint8_t capability;
    std::vector<uint8_t> bytes;
    unsigned delay;
    std::optional<unsigned> pending;  // polls left before the operation completes
    bool writing = false;
    unsigned reads_started = 0;
  };
  bool read_only(size_t offset) const;
  void vpd_address_written();
  void vpd_polled();
  void vpd_complete();
  uint8_t vpd_byte(size_t address) const;

  const PciLocation location_;
  const uint16_t vendor_;
  const uint16_t device_;
  const size_t config_size_;
  mutable Mutex mutex_;
  std::vector<uint8_t> config_;
  uint8_t last_capability_ = 0;
  uint8_t next_free_ = kFirstCapability;
  std::optional<Vpd> vpd_;
};

}  // namespace ktr::sim

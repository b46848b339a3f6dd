// "/dev/port": the file offset is the port number; each byte read or written
// is one byte-wide port access, made by the kernel (no I/O privilege level
// needed). Transfers stop at port 0xFFFF.
#pragma once

#include "sim/port_space.h"
#include "sim/sim_file.h"

namespace ktr::sim {

class DevPortFile : public SimFile {
 public:
  explicit DevPortFile(PortSpace& ports) : ports_(ports) {}

  ssize_t read_at(void* buf, size_t count, off_t offset) override;
  ssize_t write_at(const void* buf, size_t count, off_t offset) override;
  mode_t mode() override { return S_IFCHR | 0640; }
  dev_t rdev() override;

 private:
  PortSpace& ports_;
};

}  // namespace ktr::sim

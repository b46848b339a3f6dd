// "/dev/mem": the file offset is the physical address. Reads, writes and
// mappings reach the memory image.
#pragma once

#include "sim/memory_image.h"
#include "sim/sim_file.h"

namespace ktr::sim {

class DevMemFile : public SimFile {
 public:
  explicit DevMemFile(MemoryImage& memory) : memory_(memory) {}

  ssize_t read_at(void* buf, size_t count, off_t offset) override;
  ssize_t write_at(const void* buf, size_t count, off_t offset) override;
  mode_t mode() override { return S_IFCHR | 0640; }
  dev_t rdev() override;
  bool mappable() override { return true; }
  bool views_physical_memory() override { return true; }

 private:
  MemoryImage& memory_;
};

}  // namespace ktr::sim

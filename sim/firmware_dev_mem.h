// "/dev/mem" over the memory image with ranges that do not read, as holes in
// the physical address space or a bus that times out: a read or mapping
// touching such a range fails with EIO, every time or only for its first
// few tries. Reads are counted per range, so a test sees how often the
// library tried.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/dev_mem_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class DevMemWithHoles : public DevMemFile {
 public:
  explicit DevMemWithHoles(MemoryImage& memory) : DevMemFile(memory) {}

  // Reads touching [address, address + length) fail; with failures set,
  // only that many times, then they work. The first `after` reads touching
  // the range still work (a range that stops answering later).
  void unreadable(uint64_t address, uint64_t length, std::optional<unsigned> failures = std::nullopt,
                  unsigned after = 0);
  // Reads that touched the range starting at address (failed or not).
  unsigned reads_of(uint64_t address) const;

  ssize_t read_at(void* buf, size_t count, off_t offset) override;

 private:
  struct Hole {
    uint64_t address;
    uint64_t length;
    std::optional<unsigned> failures;
    unsigned after;
    unsigned reads;
  };
  mutable Mutex mutex_;
  std::vector<Hole> holes_;
};

}  // namespace ktr::sim

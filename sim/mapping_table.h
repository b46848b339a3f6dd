// Mappings of simulated files. A mapping is a page-aligned private copy of
// the file's bytes; for a writable shared mapping the bytes changed through
// it are written back to the file at munmap, at flush, and before the file
// is read or mapped again through the host. Bytes never changed are not
// written back, so holes of the memory image stay holes. Safe to use from
// several threads.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/sim_file.h"
#include "sim/sim_mutex.h"

namespace ktr::sim {

class MappingTable {
 public:
  MappingTable() = default;
  ~MappingTable();  // writes back and unmaps what is still mapped
  MappingTable(const MappingTable&) = delete;
  MappingTable& operator=(const MappingTable&) = delete;

  // Maps length bytes of the file from offset; the address, or MAP_FAILED
  // with *error set to an errno. The caller has checked the arguments;
  // the address is the kernel's choice (MAP_FIXED is not offered).
  void* map(const std::shared_ptr<SimFile>& file, size_t length, int prot, int flags, off_t offset, int* error);
  // Unmaps a range: false when no simulated mapping lies in it (the caller
  // then asks the kernel); true with *result 0 or -errno otherwise.
  bool unmap(void* addr, size_t length, int* result);
  // Writes back the changes of every writable shared mapping, or only of
  // those of one file.
  void flush(const SimFile* file = nullptr);
  // Reads the range again into the read-only mappings of the files that
  // view physical memory (it has changed).
  void refresh_memory(uint64_t address, uint64_t length);
  size_t count() const;

 private:
  struct Mapping {
    uint8_t* base;
    size_t length;  // a multiple of the real page size
    std::shared_ptr<SimFile> file;
    off_t offset;
    int prot;
    bool write_back;
    std::vector<uint8_t> snapshot;  // the bytes as last written back
  };
  // Bytes changed through a mapping, to go to its file once the table's
  // lock is released: the write changes the memory, which refreshes the
  // mappings under that lock.
  struct PendingWrite {
    std::shared_ptr<SimFile> file;
    off_t offset;
    std::vector<uint8_t> bytes;
  };
  static void write_back(Mapping& mapping, size_t from, size_t to, std::vector<PendingWrite>& pending);
  static void apply(const std::vector<PendingWrite>& pending);

  mutable Mutex mutex_;
  std::vector<Mapping> mappings_;
};

}  // namespace ktr::sim

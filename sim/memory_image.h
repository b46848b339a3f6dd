// The simulated machine's physical memory: sparse, so a test places only the
// bytes it cares about (an entry point, a table, a maker text) at their
// physical addresses. Every byte never placed or written is a hole and reads
// as the fill byte. Safe to use from several threads.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include "sim/sim_mutex.h"

namespace ktr::sim {

class MemoryImage {
 public:
  MemoryImage() = default;
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // Places bytes at a physical address (the same as a write).
  void place(uint64_t address, const void* bytes, size_t length);
  void place(uint64_t address, std::string_view bytes) { place(address, bytes.data(), bytes.size()); }
  void place(uint64_t address, const std::vector<uint8_t>& bytes) { place(address, bytes.data(), bytes.size()); }
  // Little-endian values, as firmware lays them out.
  void place_u8(uint64_t address, uint8_t value) { place(address, &value, 1); }
  void place_u16(uint64_t address, uint16_t value);
  void place_u32(uint64_t address, uint32_t value);
  // Sets length bytes to one value (they stop being holes).
  void fill(uint64_t address, size_t length, uint8_t value);
  // Turns a range back into holes.
  void clear(uint64_t address, size_t length);

  void read(uint64_t address, void* out, size_t length) const;
  void write(uint64_t address, const void* bytes, size_t length) { place(address, bytes, length); }
  std::vector<uint8_t> bytes(uint64_t address, size_t length) const;
  std::string text(uint64_t address, size_t length) const;
  uint8_t u8(uint64_t address) const;
  uint16_t u16(uint64_t address) const;
  uint32_t u32(uint64_t address) const;

  // True when the byte was placed or written.
  bool present(uint64_t address) const;

  // What holes read as; 0 unless set.
  void set_fill_byte(uint8_t value);
  uint8_t fill_byte() const;

  // Called after every change, outside the image's lock, with the range
  // changed (all of it for a new fill byte): how mappings of the memory
  // stay live. Set before the image is shared between threads.
  using ChangeListener = std::function<void(uint64_t address, uint64_t length)>;
  void on_change(ChangeListener listener) { listener_ = std::move(listener); }

 private:
  static constexpr size_t kChunkSize = 4096;
  struct Chunk {
    uint8_t bytes[kChunkSize];
    std::bitset<kChunkSize> present;
  };
  // Calls visit(chunk number, offset in chunk, position in the caller's
  // range, length) for each chunk-sized piece of [address, address + length).
  template <typename Visit>
  static void for_each_piece(uint64_t address, size_t length, Visit visit);
  Chunk& chunk_for_writing(uint64_t number);

  void changed(uint64_t address, uint64_t length) const {
    if (listener_) listener_(address, length);
  }

  mutable Mutex mutex_;
  std::map<uint64_t, std::unique_ptr<Chunk>> chunks_;
  uint8_t fill_ = 0;
  ChangeListener listener_;
};

}  // namespace ktr::sim

// Little-endian fields in the byte buffers the simulated firmware and
// update driver read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ktr::sim::le {

inline uint32_t load32(const uint8_t* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}
inline uint16_t load16(const uint8_t* bytes, size_t offset) {
  uint16_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}
inline void store32(uint8_t* bytes, size_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, sizeof value); }
inline void store16(uint8_t* bytes, size_t offset, uint16_t value) { std::memcpy(bytes + offset, &value, sizeof value); }

}  // namespace ktr::sim::le

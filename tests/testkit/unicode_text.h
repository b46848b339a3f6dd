// Helpers for tests of UCS-2 and UTF-8 text: building ustrings, showing bytes,
// and destinations with guard bytes around them.
#pragma once

#include <ktrbas/types.h>

#include <cstring>
#include <string>
#include <vector>

namespace ktr::testkit {

// A ustring with its zero unit.
inline std::vector<u16> ustr(std::u16string_view text) {
  std::vector<u16> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

inline std::vector<u16> units_of(std::initializer_list<u16> units) {
  std::vector<u16> v(units);
  v.push_back(0);
  return v;
}

// "C3 A9" style.
inline std::string hex_bytes(const void* data, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// A destination of a given byte capacity with guard bytes on both sides.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr unsigned char kFill = 0xA5;

  explicit GuardedBuffer(size_t capacity) : capacity_(capacity), bytes_(capacity + 2 * kGuard, kFill) {}

  template <typename T = char>
  T* data() {
    return reinterpret_cast<T*>(bytes_.data() + kGuard);
  }
  size_t capacity() const { return capacity_; }

  // True when nothing outside the capacity was touched.
  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kFill || bytes_[kGuard + capacity_ + i] != kFill) return false;
    }
    return true;
  }

 private:
  size_t capacity_;
  // Kept 2-byte aligned for UCS-2 destinations: kGuard is even.
  std::vector<unsigned char> bytes_;
};

}  // namespace ktr::testkit

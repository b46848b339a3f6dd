// A destination buffer with guard characters on both sides, for checking that
// a bounded function writes nothing outside the capacity it was given, and
// nothing at all when it refuses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ktr::testkit {

template <typename Char>
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 8;
  static constexpr Char kFill = static_cast<Char>('#');

  // capacity characters, initialised from initial (its terminator included)
  // and filled up with kFill; no terminator is added when initial is longer.
  GuardedBuffer(size_t capacity, const std::basic_string<Char>& initial)
      : capacity_(capacity), cells_(kGuard + capacity + kGuard, kFill) {
    for (size_t i = 0; i < capacity && i <= initial.size(); ++i) {
      cells_[kGuard + i] = i < initial.size() ? initial[i] : Char(0);
    }
    original_ = cells_;
  }

  Char* data() { return cells_.data() + kGuard; }
  Char operator[](size_t i) const { return cells_[kGuard + i]; }

  // The text in the buffer up to its terminator or its end.
  std::basic_string<Char> text() const {
    std::basic_string<Char> out;
    for (size_t i = 0; i < capacity_ && cells_[kGuard + i] != 0; ++i) out.push_back(cells_[kGuard + i]);
    return out;
  }

  bool guards_intact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (cells_[i] != kFill || cells_[kGuard + capacity_ + i] != kFill) return false;
    }
    return true;
  }

  bool untouched() const { return cells_ == original_; }

 private:
  size_t capacity_;
  std::vector<Char> cells_;
  std::vector<Char> original_;
};

}  // namespace ktr::testkit

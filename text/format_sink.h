// The bounded output of the formatting engine: stores at most size - 1
// characters, counts every character produced, and remembers whether one had
// to be dropped. A NULL buffer only counts.
#pragma once

#include <ktrbas/types.h>

#include <cstring>

namespace ktr::fmt {

class Sink {
 public:
  Sink(char* buffer, u32 size) : buffer_(buffer), limit_(size ? size - 1 : 0), size_(size) {}

  void put(const char* text, u32 count) {
    produced_ += count;
    u32 room = limit_ - stored_;
    if (count > room) {
      count = room;
      dropped_ = true;
    }
    if (buffer_ && count) std::memcpy(buffer_ + stored_, text, count);
    stored_ += count;
  }

  void put_char(char c) {
    ++produced_;
    if (stored_ == limit_) {
      dropped_ = true;
      return;
    }
    if (buffer_) buffer_[stored_] = c;
    ++stored_;
  }

  // count copies of c; a huge count only adds to the running count.
  void fill(char c, u64 count) {
    produced_ += count;
    u32 room = limit_ - stored_;
    u32 n = room;
    if (count < room) {
      n = static_cast<u32>(count);
    } else if (count > room) {
      dropped_ = true;
    }
    if (buffer_ && n) std::memset(buffer_ + stored_, c, n);
    stored_ += n;
  }

  // Stores the NUL behind what was stored; nothing for size 0.
  void terminate() {
    if (buffer_ && size_) buffer_[stored_] = '\0';
  }

  u32 stored() const { return stored_; }
  u64 produced() const { return produced_; }
  bool dropped() const { return dropped_; }

 private:
  char* buffer_;
  u32 limit_;
  u32 size_;
  u32 stored_ = 0;
  u64 produced_ = 0;
  bool dropped_ = false;
};

}  // namespace ktr::fmt

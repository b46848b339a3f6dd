// A bounded view of bytes copied from firmware (a BIOS window, a table
// buffer, a device file's contents). Firmware is untrusted: every read goes
// through holds(), so no length, count or offset it gives can reach past
// the bytes that were actually read.
#pragma once

#include <ktrbas/types.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/little_endian.h"

namespace ktr::fw {

class FirmwareBytes {
 public:
  constexpr FirmwareBytes(const u8* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  const u8* data() const { return data_; }
  size_t size() const { return size_; }
  // Whether count bytes from offset lie inside the view.
  bool holds(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

  // Loads at offsets the caller checked with holds().
  u8 byte(size_t offset) const { return data_[offset]; }
  u16 u16_at(size_t offset) const { return static_cast<u16>(data_[offset] | data_[offset + 1] << 8); }
  u32 u32_at(size_t offset) const { return load_le32(data_ + offset); }

  // Whether the view holds text at offset.
  bool text_at(size_t offset, std::string_view text) const {
    // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): an empty view fails holds() for a non-empty text
    return holds(offset, text.size()) && std::memcmp(data_ + offset, text.data(), text.size()) == 0;
  }
  // The bytes from offset to the end (empty past the end).
  FirmwareBytes from(size_t offset) const {
    return offset <= size_ ? FirmwareBytes(data_ + offset, size_ - offset) : FirmwareBytes(data_, 0);
  }
  // The first count bytes, or fewer when the view is shorter.
  FirmwareBytes first(size_t count) const { return FirmwareBytes(data_, count < size_ ? count : size_); }

 private:
  const u8* data_;
  size_t size_;
};

// Byte sums of a whole view (CheckSum8 and CheckSum16).
u8 sum8(FirmwareBytes bytes);
u16 sum16(FirmwareBytes bytes);

}  // namespace ktr::fw

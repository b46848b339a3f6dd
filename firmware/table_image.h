// The structure table's first bytes read with one request, and windows into
// them that are exactly the windows one request per structure would read: a
// walk over them gives what the walk over the device gives for the same
// table, at the cost of one request.
#pragma once

#include <ktrbas/types.h>

#include "firmware/smbios_window.h"

namespace ktr::fw {

// A window that reaches past the bytes read: the walk needs more of the table.
constexpr s32 kBeyondImage = 0x7FFF0001;

class TableImage {
 public:
  enum class Read { kDone, kNoMemory, kRefused };

  explicit TableImage(const SmbiosTable& table) : table_(table) {}

  // Reads the first length bytes of the table (at most its length) into a
  // buffer of its own, which has spare bytes more after them, 4-aligned.
  Read read(u32 length, u32 spare = 0);

  const SmbiosTable& table() const { return table_; }
  const u8* bytes() const { return request_.data(); }
  u32 length() const { return length_; }
  u8* spare() const { return request_.data() + spare_offset(length_); }
  u32 spare_size() const { return spareSize_; }
  // Hands the buffer over (to be freed with SMFreeMem); the image is empty.
  u8* release();

 private:
  static u32 spare_offset(u32 length) { return (length + 3u) & ~3u; }

  SmbiosTable table_;
  HeapRequest request_;
  u32 length_ = 0;
  u32 spareSize_ = 0;
};

class ImageWindow : public WindowBytes {
 public:
  explicit ImageWindow(const TableImage& image) : image_(image) {}

  // The window at address: 0, 9 and -1 as a read from the device gives
  // them, or kBeyondImage.
  s32 read(u32 address);

 private:
  const TableImage& image_;
};

}  // namespace ktr::fw

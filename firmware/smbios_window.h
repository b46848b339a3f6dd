// One structure at a time out of the structure table: a window of table
// bytes from the structure's address, as long as the table's largest
// structure but never past the table's end, read with one request.
#pragma once

#include <ktrbas/types.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {

// Offsets of a structure's header.
constexpr u32 kStructType = 0;
constexpr u32 kStructLength = 1;
constexpr u32 kStructHandle = 2;
constexpr u32 kStructHeaderSize = 4;

// The size of the structure at the start of bytes[0, length): its formatted
// area and its string set up to and including the two NUL bytes that end it,
// or 0 when the string set does not end inside the bytes.
u32 closed_structure_size(const u8* bytes, u32 length);

// The bytes of one window, wherever they were read.
class WindowBytes {
 public:
  const u8* bytes() const { return bytes_; }
  u32 length() const { return length_; }
  u8 type() const { return bytes()[kStructType]; }
  u16 handle() const { return request::load16(bytes(), kStructHandle); }
  // The size of the structure in the window, 0 when its string set does not
  // end inside the window. A string set that ends exactly at the window's
  // end is whole: the table's largest structure fills its window.
  u32 structure_size() const { return fw::closed_structure_size(bytes(), length_); }

 protected:
  const u8* bytes_ = nullptr;
  u32 length_ = 0;
};

// The length of the window at address: 0 and the length, 9 when the window
// cannot hold a structure, -1 when the address lies past the table.
s32 window_length(const SmbiosTable& table, u32 address, u32* length);

class StructureWindow : public WindowBytes {
 public:
  explicit StructureWindow(const SmbiosTable& table) : table_(table) {}

  // The request buffer, once per call; false when the heap is exhausted.
  bool allocate();

  // Reads the window at address: 0, 9 when the window cannot hold a
  // structure, -1 when the request failed or the address lies past the table.
  s32 read(u32 address);

 private:
  SmbiosTable table_;
  HeapRequest request_;
};

// Copies the structure in the window to the caller's buffer when it fits:
// 0 and its size, or 2 (buffer and size untouched).
s32 copy_structure(const WindowBytes& window, u16* size, void* buffer);

// Picks a structure by type and instance, or by handle.
class StructureSelector {
 public:
  StructureSelector(u16 mode, u8 type, u16 instance, u16 handle)
      : byType_(mode == 1), type_(type), instance_(instance), handle_(handle) {}

  // True for the wanted structure; counts the passed ones of the type.
  bool wanted(u8 type, u16 handle) {
    if (!byType_) return handle == handle_;
    if (type != type_) return false;
    if (passed_ == instance_) return true;
    ++passed_;
    return false;
  }

 private:
  bool byType_;
  u8 type_;
  u16 instance_;
  u16 handle_;
  u32 passed_ = 0;
};

}  // namespace ktr::fw

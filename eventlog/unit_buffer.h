// A growing run of UCS-2 units from the library's heap, for a record that is
// written to its file in one piece.
#pragma once

#include <ktrbas/types.h>

#include <string_view>

namespace ktr {

class UnitBuffer {
 public:
  UnitBuffer() = default;
  ~UnitBuffer();
  UnitBuffer(const UnitBuffer&) = delete;
  UnitBuffer& operator=(const UnitBuffer&) = delete;

  // Room for count units at least; false without memory.
  bool reserve(u32 count);
  // Appends; false (the buffer unchanged) without memory.
  bool append(const u16* units, u32 count);
  // The units of a zero-terminated ustring, without the zero.
  bool append(const ustring* text);
  // ASCII text, one unit per byte.
  bool append_ascii(std::string_view text);
  bool append_repeated(u16 unit, u32 count);
  // Forgets the units; the room stays.
  void clear() { length_ = 0; }

  const u16* data() const { return units_; }
  u32 size() const { return length_; }
  u32 bytes() const { return length_ * 2; }

 private:
  u16* units_ = nullptr;
  u32 length_ = 0;
  u32 capacity_ = 0;
};

}  // namespace ktr

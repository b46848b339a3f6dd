/*
 * Keeps units in one heap block that grows through reserve, which the appends call before they
 * write. Lengths stay at or below 0x3FFFFFFF units, so that byte counts fit in a u32.
 */
#include "eventlog/unit_buffer.h"

#include <ktrbas/support/memory.h>

#include <cstring>

namespace ktr {

UnitBuffer::~UnitBuffer() { SMFreeMem(units_); }

bool UnitBuffer::reserve(u32 count) {
  if (count <= capacity_) return true;
  if (count > 0x3FFFFFFFu) return false;
  // The old block stays in units_ until the new one is known, so a failed call loses nothing.
  auto* grown = static_cast<u16*>(SMReAllocMem(units_, count * 2u));
  if (grown == nullptr) return false;
  units_ = grown;
  capacity_ = count;
  return true;
}

bool UnitBuffer::append(const u16* units, u32 count) {
  if (count > 0x3FFFFFFFu - length_) return false;
  // Grows to at least double: with room for 100 and 90 used, 20 more units make it 200, not 110.
  if (length_ + count > capacity_ && !reserve(length_ + count > 2 * capacity_ ? length_ + count : 2 * capacity_))
    return false;
  if (count != 0) std::memcpy(units_ + length_, units, count * 2u);
  length_ += count;
  return true;
}

bool UnitBuffer::append(const ustring* text) {
  u32 count = 0;
  while (text[count] != 0) ++count;
  return append(text, count);
}

bool UnitBuffer::append_ascii(std::string_view text) {
  if (!reserve(length_ + static_cast<u32>(text.size()))) return false;
  // The cast keeps a byte such as 0xE9 at 0x00E9 where char is signed.
  for (char c : text) units_[length_++] = static_cast<u8>(c);
  return true;
}

bool UnitBuffer::append_repeated(u16 unit, u32 count) {
  if (count > 0x3FFFFFFFu - length_ || !reserve(length_ + count)) return false;
  for (u32 i = 0; i < count; ++i) units_[length_++] = unit;
  return true;
}

}  // namespace ktr

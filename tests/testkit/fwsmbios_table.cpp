/*
 * Appends SMBIOS structures to one byte vector and keeps the count and largest size that the
 * table's record needs. Raw bytes change neither of the two.
 */
#include "testkit/fwsmbios_table.h"

#include <algorithm>

namespace ktr::testkit {

u32 SmbiosTableBuilder::add(u8 type, u16 handle, const std::vector<u8>& formatted,
                            const std::vector<std::string>& strings) {
  auto offset = static_cast<u32>(bytes_.size());
  bytes_.push_back(type);
  // The length byte covers the header and the formatted area, not the strings.
  bytes_.push_back(static_cast<u8>(4 + formatted.size()));
  bytes_.push_back(static_cast<u8>(handle));
  bytes_.push_back(static_cast<u8>(handle >> 8));
  bytes_.insert(bytes_.end(), formatted.begin(), formatted.end());
  for (const std::string& text : strings) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
  }
  // The structure ends with two zeros: without strings both are written here, otherwise the last
  // string's own zero is the first.
  if (strings.empty()) bytes_.push_back(0);
  bytes_.push_back(0);
  ++count_;
  largest_ = std::max<u16>(largest_, static_cast<u16>(bytes_.size() - offset));
  return offset;
}

void SmbiosTableBuilder::append(const std::vector<u8>& raw) { bytes_.insert(bytes_.end(), raw.begin(), raw.end()); }

std::vector<u8> SmbiosTableBuilder::structure(u32 offset, u32 size) const {
  return {bytes_.begin() + offset, bytes_.begin() + offset + size};
}

}  // namespace ktr::testkit

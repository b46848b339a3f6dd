// Small SMBIOS structure tables for tests, structure by structure:
//
//   ktr::testkit::SmbiosTableBuilder table;
//   table.add(1, 0x0100, {0x01, 0x02, 0x03, 0x04}, {"Maker", "Model"});
//   device.set_smbios_table(0x1000, table.bytes(), table.count(), table.largest());
#pragma once

#include <ktrbas/types.h>

#include <string>
#include <vector>

namespace ktr::testkit {

class SmbiosTableBuilder {
 public:
  // A structure: type, handle, the formatted area after the 4-byte header,
  // and its strings. Returns the structure's offset in the table.
  u32 add(u8 type, u16 handle, const std::vector<u8>& formatted, const std::vector<std::string>& strings = {});
  // Raw bytes, for malformed structures.
  void append(const std::vector<u8>& raw);

  const std::vector<u8>& bytes() const { return bytes_; }
  u16 count() const { return count_; }
  u16 largest() const { return largest_; }
  // The bytes of the structure added at offset with its size.
  std::vector<u8> structure(u32 offset, u32 size) const;

 private:
  std::vector<u8> bytes_;
  u16 count_ = 0;
  u16 largest_ = 0;
};

}  // namespace ktr::testkit

// SMBIOS as a machine's firmware lays it out: structures with their string
// sets, the structure table, and the 2.x (31-byte) and 3.x (24-byte) entry
// points with correct checksums unless a test asks for a wrong one.
//
//   ktr::sim::SmbiosTable table;
//   table.add(ktr::sim::system_information("Quon", "Quon System Tarnholme"))
//        .add(ktr::sim::structure(0xD4, 0xD400, {0x70, 0x00, 0x71, 0x00}))
//        .end_of_table();
//   auto ep = ktr::sim::EntryPoint2::for_table(table, 0x90000).bytes();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktr::sim {

using Bytes = std::vector<uint8_t>;

// Little-endian stores into a byte vector, growing it as needed.
void put_u8(Bytes& bytes, size_t offset, uint8_t value);
void put_u16(Bytes& bytes, size_t offset, uint16_t value);
void put_u32(Bytes& bytes, size_t offset, uint32_t value);
void put_u64(Bytes& bytes, size_t offset, uint64_t value);
void put_text(Bytes& bytes, size_t offset, const std::string& text);
// The byte that makes the 8-bit sum of bytes[from, from + count) zero when
// stored at bytes[at] (which lies inside the range and is taken as 0).
uint8_t balancing_byte(const Bytes& bytes, size_t from, size_t count, size_t at);
// The same for a 16-bit little-endian sum with the word at bytes[at].
uint16_t balancing_word(const Bytes& bytes, size_t from, size_t count, size_t at);

struct SmbiosStructure {
  uint8_t type = 0;
  uint16_t handle = 0;
  // The formatted area after the four header bytes.
  Bytes formatted;
  std::vector<std::string> strings;
  // The formatted-length byte as written, when it is to differ from the
  // real length (a structure that lies about itself).
  std::optional<uint8_t> length_byte;
  // Leaves out the string set's terminating NUL bytes (the structure runs
  // into the next one, or off the table).
  bool unterminated = false;

  uint8_t formatted_length() const { return static_cast<uint8_t>(4 + formatted.size()); }
  // Formatted area, strings and the closing NUL bytes.
  Bytes bytes() const;
};

// A structure of a type and handle, with its formatted area after the four
// header bytes and its strings.
SmbiosStructure structure(uint8_t type, uint16_t handle, Bytes formatted = {}, std::vector<std::string> strings = {});

// Common structures.
SmbiosStructure bios_information(const std::string& vendor, const std::string& version, uint16_t handle = 0x0000);
SmbiosStructure system_information(const std::string& maker, const std::string& product, uint16_t handle = 0x0100);
SmbiosStructure enclosure(const std::string& maker, const std::string& version, uint16_t handle = 0x0300);
// The maker's system ID structure (type 208): the system ID byte at offset 6
// and, with a two-byte ID, the u16 at offset 8.
SmbiosStructure system_id_structure(uint8_t system_id, std::optional<uint16_t> two_byte_id = std::nullopt,
                                    uint16_t handle = 0xD000);
SmbiosStructure ipmi_device_information(uint16_t handle = 0x2600);

// A CMOS token (5 bytes in a type 212 structure).
struct CmosToken {
  uint16_t id;
  uint8_t index;
  uint8_t and_mask;
  uint8_t or_value;
};
struct TokenStructure {
  uint16_t index_port = 0x70;
  uint16_t data_port = 0x71;
  uint8_t checksum_type = 0;
  uint8_t checksum_first = 0;
  uint8_t checksum_last = 0;
  uint8_t checksum_index = 0;
  std::vector<CmosToken> tokens;
  // Closes the token list with an entry of ID 0xFFFF.
  bool terminated = true;
  uint16_t handle = 0xD400;

  SmbiosStructure structure() const;
};

class SmbiosTable {
 public:
  SmbiosTable& add(const SmbiosStructure& structure);
  // Raw bytes appended as they are (a damaged or hand-made structure);
  // counted as one structure.
  SmbiosTable& add_raw(Bytes bytes);
  // The end-of-table structure (type 127).
  SmbiosTable& end_of_table(uint16_t handle = 0xFEFF);

  Bytes bytes() const;
  uint16_t length() const { return static_cast<uint16_t>(bytes().size()); }
  uint16_t count() const { return static_cast<uint16_t>(pieces_.size()); }
  // The largest structure, formatted area and strings: what an entry point
  // gives as its maximum structure size.
  uint16_t largest_structure() const;

 private:
  std::vector<Bytes> pieces_;
};

// SMBIOS 2.x entry point ("_SM_" ... "_DMI_"), 31 bytes unless the length
// byte says more.
struct EntryPoint2 {
  uint8_t major = 2;
  uint8_t minor = 8;
  uint16_t max_structure_size = 0;
  uint8_t revision = 0;
  uint16_t table_length = 0;
  uint32_t table_address = 0;
  uint16_t structure_count = 0;
  uint8_t bcd_revision = 0x28;
  uint8_t length = 31;
  bool wrong_checksum = false;
  bool wrong_intermediate_checksum = false;
  // Something else than "_DMI_" at offset 16.
  std::optional<std::string> intermediate_anchor;

  static EntryPoint2 for_table(const SmbiosTable& table, uint32_t table_address);
  Bytes bytes() const;
};

// SMBIOS 3.x entry point ("_SM3_"), 24 bytes unless the length byte says more.
struct EntryPoint3 {
  uint8_t major = 3;
  uint8_t minor = 2;
  uint8_t doc_revision = 0;
  uint8_t revision = 1;
  uint32_t table_max_size = 0;
  uint64_t table_address = 0;
  uint8_t length = 24;
  bool wrong_checksum = false;

  static EntryPoint3 for_table(const SmbiosTable& table, uint64_t table_address);
  Bytes bytes() const;
};

}  // namespace ktr::sim

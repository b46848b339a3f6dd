/*
 * Builds SMBIOS data as raw bytes, from single fields up to whole tables and their entry points.
 * Structures become bytes when they are added to a table, and an entry point copies the table's
 * sizes when for_table() runs, so the table must be complete by then. The entry points write their
 * fields first and their checksums last. Overrides and flags such as length_byte, unterminated and
 * wrong_checksum let a test produce malformed data on purpose.
 */
#include "sim/firmware_smbios.h"

#include <algorithm>

namespace ktr::sim {

// Grows the buffer when needed and fills any gap with zeros: a write at offset 5 of a 2-byte
// buffer leaves 6 bytes. The wider put functions all end here, so they grow it too.
void put_u8(Bytes& bytes, size_t offset, uint8_t value) {
  if (bytes.size() < offset + 1) bytes.resize(offset + 1);
  bytes[offset] = value;
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, 0x12. The 32-bit and
// 64-bit forms split their value the same way.
void put_u16(Bytes& bytes, size_t offset, uint16_t value) {
  put_u8(bytes, offset, static_cast<uint8_t>(value));
  put_u8(bytes, offset + 1, static_cast<uint8_t>(value >> 8));
}

void put_u32(Bytes& bytes, size_t offset, uint32_t value) {
  put_u16(bytes, offset, static_cast<uint16_t>(value));
  put_u16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

void put_u64(Bytes& bytes, size_t offset, uint64_t value) {
  put_u32(bytes, offset, static_cast<uint32_t>(value));
  put_u32(bytes, offset + 4, static_cast<uint32_t>(value >> 32));
}

void put_text(Bytes& bytes, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) put_u8(bytes, offset + i, static_cast<uint8_t>(text[i]));
}

// The value that makes the range sum to 0 modulo 256. Byte at is left out, so its old content does
// not matter, but every other byte must be final. A sum of 0xF0 gives 0x10, and a sum of 0 gives 0
// because the cast drops the 0x100.
uint8_t balancing_byte(const Bytes& bytes, size_t from, size_t count, size_t at) {
  uint8_t sum = 0;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    if (i != at) sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  return static_cast<uint8_t>(0x100 - sum);
}

// The same for little-endian 16-bit words: words 0x1234 and 0x0001 sum to 0x1235 and give 0xEDCB.
// The word to skip must start an even distance from from, or the loop never meets it.
uint16_t balancing_word(const Bytes& bytes, size_t from, size_t count, size_t at) {
  uint16_t sum = 0;
  size_t end = std::min(from + count, bytes.size());
  for (size_t i = from; i < end; i += 2) {
    if (i == at) continue;
    uint16_t word = bytes[i];
    // A last byte without a partner counts as the low half of a word, its high half taken as zero.
    if (i + 1 < end) word = static_cast<uint16_t>(word | bytes[i + 1] << 8);
    sum = static_cast<uint16_t>(sum + word);
  }
  return static_cast<uint16_t>(0x10000 - sum);
}

SmbiosStructure structure(uint8_t type, uint16_t handle, Bytes formatted, std::vector<std::string> strings) {
  SmbiosStructure s;
  s.type = type;
  s.handle = handle;
  s.formatted = std::move(formatted);
  s.strings = std::move(strings);
  return s;
}

// Writes a four-byte header, the formatted area and then the strings. length_byte replaces only
// the length stated in the header, not the bytes written. One string "ab" ends as 'a', 'b', 0, 0;
// with unterminated set, the last 0 is missing.
Bytes SmbiosStructure::bytes() const {
  Bytes out{type, length_byte.value_or(formatted_length()), static_cast<uint8_t>(handle),
            static_cast<uint8_t>(handle >> 8)};
  out.insert(out.end(), formatted.begin(), formatted.end());
  for (const std::string& text : strings) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (unterminated) return out;
  // An empty string set is two NUL bytes; otherwise the last string's NUL
  // and one more.
  if (strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

SmbiosStructure bios_information(const std::string& vendor, const std::string& version, uint16_t handle) {
  SmbiosStructure s = structure(0, handle);
  // The leading 1 and 2 are string numbers, counted from 1, so they must match the order of
  // strings below.
  s.formatted = {1, 2, 0x00, 0xE0, 0, 0x0F, 0x80, 0x98, 0x8B, 0x3F, 0x01, 0x00, 0x00, 0x00,
                 0x03, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF};
  s.strings = {vendor, version};
  return s;
}

SmbiosStructure system_information(const std::string& maker, const std::string& product, uint16_t handle) {
  SmbiosStructure s = structure(1, handle);
  // String numbers again: 1 and 2 name maker and product, and 0 means no string.
  s.formatted = {1, 2, 0, 0};
  for (uint8_t i = 0; i < 16; ++i) s.formatted.push_back(static_cast<uint8_t>(0x10 + i));
  s.formatted.insert(s.formatted.end(), {6, 0, 0});
  s.strings = {maker, product};
  return s;
}

SmbiosStructure enclosure(const std::string& maker, const std::string& version, uint16_t handle) {
  SmbiosStructure s = structure(3, handle);
  // Here the string numbers are the first and third bytes; the 0x17 between them is not one.
  s.formatted = {1, 0x17, 2, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0, 2, 1, 0, 3};
  s.strings = {maker, version};
  return s;
}

// Formatted bytes follow the four-byte header, so the system ID lies at structure offset 6. A
// two-byte ID adds a zero and then the ID at offset 8, low byte first: 0x0A5B becomes 0x00, 0x5B,
// 0x0A. Without one the structure stops after the system ID.
SmbiosStructure system_id_structure(uint8_t system_id, std::optional<uint16_t> two_byte_id, uint16_t handle) {
  SmbiosStructure s = structure(208, handle);
  s.formatted = {0x01, 0x00, system_id};
  if (two_byte_id) {
    s.formatted.push_back(0x00);
    s.formatted.push_back(static_cast<uint8_t>(*two_byte_id));
    s.formatted.push_back(static_cast<uint8_t>(*two_byte_id >> 8));
  }
  return s;
}

SmbiosStructure ipmi_device_information(uint16_t handle) {
  SmbiosStructure s = structure(38, handle);
  s.formatted = {0x01, 0x20, 0x20, 0xFF, 0xA3, 0x0C, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  return s;
}

SmbiosStructure TokenStructure::structure() const {
  // The qualified name is needed because this member function hides the free function of the same
  // name.
  SmbiosStructure s = ktr::sim::structure(212, handle);
  Bytes& f = s.formatted;
  put_u16(f, 0, index_port);
  put_u16(f, 2, data_port);
  f.insert(f.end(), {checksum_type, checksum_first, checksum_last, checksum_index});
  // Each entry takes five bytes and the first starts at structure offset 12, after the header and
  // eight fixed bytes. The one-byte length field therefore has room for 48 entries, end marker
  // included: 12 + 48 * 5 = 252.
  auto add = [&f](uint16_t id, uint8_t index, uint8_t and_mask, uint8_t or_value) {
    size_t at = f.size();
    put_u16(f, at, id);
    f.insert(f.end(), {index, and_mask, or_value});
  };
  for (const CmosToken& token : tokens) add(token.id, token.index, token.and_mask, token.or_value);
  if (terminated) add(0xFFFF, 0, 0, 0);
  return s;
}

// Stores the bytes as they are now; later changes to the structure do not reach the table.
SmbiosTable& SmbiosTable::add(const SmbiosStructure& structure) {
  pieces_.push_back(structure.bytes());
  return *this;
}

SmbiosTable& SmbiosTable::add_raw(Bytes bytes) {
  pieces_.push_back(std::move(bytes));
  return *this;
}

// The end marker is a structure like others and is not added by itself, so a table without this
// call simply stops after its last piece.
SmbiosTable& SmbiosTable::end_of_table(uint16_t handle) {
  return add(structure(127, handle));
}

Bytes SmbiosTable::bytes() const {
  Bytes out;
  for (const Bytes& piece : pieces_) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Measures whole pieces, strings and raw ones included, and gives 0 for an empty table. The result
// has 16 bits, so pieces must stay below 65536 bytes.
uint16_t SmbiosTable::largest_structure() const {
  size_t largest = 0;
  for (const Bytes& piece : pieces_) largest = std::max(largest, piece.size());
  return static_cast<uint16_t>(largest);
}

EntryPoint2 EntryPoint2::for_table(const SmbiosTable& table, uint32_t table_address) {
  EntryPoint2 ep;
  ep.max_structure_size = table.largest_structure();
  ep.table_length = table.length();
  ep.table_address = table_address;
  ep.structure_count = table.count();
  return ep;
}

Bytes EntryPoint2::bytes() const {
  // At least 31 bytes, so the fixed fields fit even when a test sets a smaller length; a larger
  // length adds zeros at the end.
  Bytes out(std::max<size_t>(31, length), 0);
  put_text(out, 0, "_SM_");
  put_u8(out, 5, length);
  put_u8(out, 6, major);
  put_u8(out, 7, minor);
  put_u16(out, 8, max_structure_size);
  put_u8(out, 10, revision);
  put_text(out, 16, intermediate_anchor.value_or("_DMI_"));
  put_u16(out, 22, table_length);
  put_u32(out, 24, table_address);
  put_u16(out, 28, structure_count);
  put_u8(out, 30, bcd_revision);
  // The intermediate checksum first: the outer one covers it.
  out[21] = balancing_byte(out, 16, 15, 21);
  // Spoiled before the outer checksum is computed, so that one still comes out right and a reader
  // meets only the intermediate error.
  if (wrong_intermediate_checksum) out[21] = static_cast<uint8_t>(out[21] + 1);
  // Covers length bytes, not the whole buffer: with length 30 the byte at offset 30 is left out of
  // the sum.
  out[4] = balancing_byte(out, 0, length, 4);
  if (wrong_checksum) out[4] = static_cast<uint8_t>(out[4] + 1);
  return out;
}

EntryPoint3 EntryPoint3::for_table(const SmbiosTable& table, uint64_t table_address) {
  EntryPoint3 ep;
  ep.table_max_size = table.length();
  ep.table_address = table_address;
  return ep;
}

Bytes EntryPoint3::bytes() const {
  // The same rule with 24 bytes, the end of the 64-bit table address at offset 16.
  Bytes out(std::max<size_t>(24, length), 0);
  put_text(out, 0, "_SM3_");
  put_u8(out, 6, length);
  put_u8(out, 7, major);
  put_u8(out, 8, minor);
  put_u8(out, 9, doc_revision);
  put_u8(out, 10, revision);
  put_u32(out, 12, table_max_size);
  put_u64(out, 16, table_address);
  // This form has a single checksum, computed after all fields are in place; adding 1 to it
  // afterwards is enough to make the sum wrong.
  out[5] = balancing_byte(out, 0, length, 5);
  if (wrong_checksum) out[5] = static_cast<uint8_t>(out[5] + 1);
  return out;
}

}  // namespace ktr::sim

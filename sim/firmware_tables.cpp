#include "sim/firmware_tables.h"

namespace ktr::sim {

namespace {

// Adding one turns a byte sum of 0 into 1; 0xFF wraps to 0, which still differs from the right
// value.
void spoil(uint8_t& byte) { byte = static_cast<uint8_t>(byte + 1); }

}  // namespace

Bytes PirTable::bytes() const {
  size_t size = 32 + 16 * slots;
  Bytes out(size, 0);
  put_text(out, 0, "$PIR");
  put_u8(out, 4, minor);
  put_u8(out, 5, major);
  put_u16(out, 6, size_field.value_or(static_cast<uint16_t>(size)));
  put_u8(out, 8, 0);      // router bus
  put_u8(out, 9, 0xF8);   // router device and function
  put_u32(out, 12, 0x3BC0F1A7);
  for (unsigned slot = 0; slot < slots; ++slot) {
    size_t at = 32 + 16 * slot;
    out[at] = 0;                                     // bus
    out[at + 1] = static_cast<uint8_t>((slot + 1) << 3);  // device
    out[at + 2] = 0x60;                              // INTA link
    put_u16(out, at + 3, 0xDEB8);
    out[at + 14] = static_cast<uint8_t>(slot + 1);  // slot number
  }
  out[31] = balancing_byte(out, 0, size, 31);
  if (wrong_checksum) spoil(out[31]);
  return out;
}

// Extended entries stay out of this length, as they do out of the base checksum. One processor and
// one bus give 44 + 20 + 8 = 72.
uint16_t MpConfigTable::base_length() const {
  size_t length = 44 + 20 * processors.size() + 8 * buses;
  for (const Bytes& raw : raw_entries) length += raw.size();
  return static_cast<uint16_t>(length);
}

uint16_t MpConfigTable::entry_count() const {
  return static_cast<uint16_t>(processors.size() + buses + raw_entries.size());
}

Bytes MpConfigTable::bytes() const {
  Bytes out(44, 0);
  put_text(out, 0, "PCMP");
  put_u16(out, 4, base_length());
  put_u8(out, 6, revision);
  put_text(out, 8, "QUON    ");
  put_text(out, 16, "SIMSERVER   ");
  put_u32(out, 28, oem_table_pointer);
  put_u16(out, 32, oem_table_size);
  put_u16(out, 34, entry_count_field.value_or(entry_count()));
  put_u32(out, 36, 0xFEE00000);
  for (const MpProcessor& cpu : processors) {
    Bytes entry(20, 0);
    entry[0] = 0;
    entry[1] = cpu.apic_id;
    entry[2] = 0x14;
    entry[3] = static_cast<uint8_t>((cpu.enabled ? 1 : 0) | (cpu.boot ? 2 : 0));
    put_u32(entry, 4, 0x000006F6);
    put_u32(entry, 8, 0x0781FBFF);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  for (unsigned bus = 0; bus < buses; ++bus) {
    Bytes entry{1, static_cast<uint8_t>(bus), 'P', 'C', 'I', ' ', ' ', ' '};
    out.insert(out.end(), entry.begin(), entry.end());
  }
  for (const Bytes& raw : raw_entries) out.insert(out.end(), raw.begin(), raw.end());
  size_t base = out.size();
  for (const MpExtendedEntry& entry : extended) {
    out.push_back(entry.type);
    out.push_back(static_cast<uint8_t>(2 + entry.body.size()));
    out.insert(out.end(), entry.body.begin(), entry.body.end());
  }
  size_t extended_length = out.size() - base;
  put_u16(out, 40, static_cast<uint16_t>(extended_length));
  // The extended checksum makes the 8-bit sum of the extended table zero.
  uint8_t sum = 0;
  for (size_t i = base; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
  // A sum of 0x30 gives 0xD0, and a sum of 0 gives 0x100, which the cast cuts to 0. Bytes 40 to 42
  // belong to the header, so they must be final before byte 7 is computed over the base part.
  out[42] = static_cast<uint8_t>(0x100 - sum);
  out[7] = balancing_byte(out, 0, base, 7);
  if (wrong_checksum) spoil(out[7]);
  return out;
}

Bytes MpFloatingPointer::bytes() const {
  // A length of 0 still gets 16 bytes, so that the fixed fields below have room.
  Bytes out(16u * (length == 0 ? 1 : length), 0);
  put_text(out, 0, "_MP_");
  put_u32(out, 4, config_address);
  put_u8(out, 8, length);
  put_u8(out, 9, revision);
  for (size_t i = 0; i < 5; ++i) out[11 + i] = features[i];
  out[10] = balancing_byte(out, 0, 16u * length, 10);
  if (wrong_checksum) spoil(out[10]);
  return out;
}

Bytes RciSubTable::bytes() const {
  Bytes out(12, 0);
  put_u16(out, 0, type);
  out.insert(out.end(), body.begin(), body.end());
  auto length = static_cast<uint32_t>(out.size());
  // The long form leaves 0 in the u16 at 4 and puts the length in the u32 at 8. Either way it
  // counts the 12 header bytes: a 4-byte body gives 16.
  if (long_length) {
    put_u16(out, 4, 0);
    put_u32(out, 8, length_field.value_or(length));
  } else {
    put_u16(out, 4, static_cast<uint16_t>(length_field.value_or(length)));
  }
  put_u16(out, 2, balancing_word(out, 0, out.size(), 2));
  if (wrong_checksum) spoil(out[2]);
  return out;
}

Bytes RciTable::bytes() const {
  Bytes out(kHeaderLength, 0);
  put_u16(out, 0, first_word);
  put_u16(out, 4, static_cast<uint16_t>(kHeaderLength));
  put_text(out, 6, "_RC_");
  put_u8(out, 20, byte20);
  put_u8(out, 21, byte21);
  put_u16(out, 22, sub_table_count_field.value_or(static_cast<uint16_t>(sub_tables.size())));
  for (const RciSubTable& sub : sub_tables) {
    Bytes piece = sub.bytes();
    out.insert(out.end(), piece.begin(), piece.end());
  }
  // Taken after the sub-tables are appended, so it covers header and all: two sub-tables of 16
  // bytes give 30 + 32 = 62.
  put_u32(out, 24, total_length_field.value_or(static_cast<uint32_t>(out.size())));
  // The header's word at 2 balances the whole table.
  put_u16(out, 2, balancing_word(out, 0, out.size(), 2));
  if (wrong_checksum) spoil(out[2]);
  return out;
}

Bytes RciEntry::bytes() const {
  // The address at 7 ends at byte 10, so a shorter stated length still gets 11 bytes, while the
  // checksum covers only the stated length.
  Bytes out(length < 11 ? 11 : length, 0);
  put_text(out, 0, "$RCI");
  put_u8(out, 4, length);
  put_u8(out, 6, byte6);
  put_u32(out, 7, table_address);
  out[5] = balancing_byte(out, 0, length, 5);
  if (wrong_checksum) spoil(out[5]);
  return out;
}

}  // namespace ktr::sim

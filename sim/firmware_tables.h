// The other firmware tables of the BIOS area, laid out as firmware does:
// the PCI interrupt routing table ("$PIR"), the MP floating pointer with its
// configuration table ("_MP_", "PCMP"), and the maker's RCI entry structure
// ("$RCI") with its table of sub-tables. Checksums are right unless a test
// asks for a wrong one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/firmware_smbios.h"

namespace ktr::sim {

// "$PIR": a 32-byte header and 16 bytes per slot.
struct PirTable {
  uint8_t major = 1;
  uint8_t minor = 0;
  unsigned slots = 1;
  // The size field as written, when it is to differ from the real size.
  std::optional<uint16_t> size_field;
  bool wrong_checksum = false;

  Bytes bytes() const;
};

// A processor entry of the MP configuration table.
struct MpProcessor {
  uint8_t apic_id;
  bool enabled = true;
  bool boot = false;
};

// An extended configuration table entry: type, and its bytes after the
// type and length bytes.
struct MpExtendedEntry {
  uint8_t type;
  Bytes body;
};

// "PCMP": the 44-byte header, processor entries, then bus entries, then the
// extended table.
struct MpConfigTable {
  uint8_t revision = 4;
  std::vector<MpProcessor> processors;
  unsigned buses = 1;
  // Raw base entries appended after the buses (an entry of an unknown type).
  std::vector<Bytes> raw_entries;
  std::vector<MpExtendedEntry> extended;
  uint32_t oem_table_pointer = 0;
  uint16_t oem_table_size = 0;
  std::optional<uint16_t> entry_count_field;
  bool wrong_checksum = false;

  uint16_t base_length() const;
  uint16_t entry_count() const;
  Bytes bytes() const;
};

// "_MP_": 16 bytes per length unit.
struct MpFloatingPointer {
  uint32_t config_address = 0;
  uint8_t length = 1;
  uint8_t revision = 4;
  uint8_t features[5] = {0, 0, 0, 0, 0};
  bool wrong_checksum = false;

  Bytes bytes() const;
};

// An RCI sub-table: type and the bytes after its 12-byte entry header. Its
// length goes in the u16 at 4, or in the u32 at 8 when long_length is set.
struct RciSubTable {
  uint16_t type = 1;
  Bytes body;
  bool long_length = false;
  // The length as written, when it is to differ (0 for a zero-length lie).
  std::optional<uint32_t> length_field;
  bool wrong_checksum = false;

  Bytes bytes() const;
};

// The RCI table: a 30-byte global header ("_RC_" at 6) and its sub-tables.
struct RciTable {
  uint8_t byte20 = 0x12;
  uint8_t byte21 = 0x34;
  std::vector<RciSubTable> sub_tables;
  std::optional<uint16_t> sub_table_count_field;
  std::optional<uint32_t> total_length_field;
  uint16_t first_word = 0;  // must be 0 in a valid header
  bool wrong_checksum = false;

  static constexpr size_t kHeaderLength = 30;
  Bytes bytes() const;
};

// "$RCI": the entry structure in the BIOS area that points at the table.
struct RciEntry {
  uint32_t table_address = 0;
  uint8_t byte6 = 0x01;
  uint8_t length = 16;
  bool wrong_checksum = false;

  Bytes bytes() const;
};

}  // namespace ktr::sim

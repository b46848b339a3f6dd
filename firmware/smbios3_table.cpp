#include "firmware/smbios3_table.h"

#include "firmware/firmware_layouts.h"
#include "firmware/structure_walk.h"

namespace ktr::fw {

Smbios3Table smbios3_table_of(FirmwareBytes entryPoint) {
  Smbios3Table table{0, 0};
  if (entryPoint.holds(ep64::kTableMaxSize, 4)) table.maxSize = entryPoint.u32_at(ep64::kTableMaxSize);
  if (entryPoint.holds(ep64::kTableAddress, 8)) {
    table.address = u64{entryPoint.u32_at(ep64::kTableAddress)} | u64{entryPoint.u32_at(ep64::kTableAddress + 4)} << 32;
  }
  return table;
}

u16 smbios3_read_length(const Smbios3Table& table) {
  return table.maxSize > 0xFFFFu ? static_cast<u16>(0xFFFF) : static_cast<u16>(table.maxSize);
}

u16 length_to_end_of_table(FirmwareBytes table) {
  size_t offset = 0;
  while (table.holds(offset, smbios::kHeaderSize) && table.byte(offset + smbios::kLength) >= smbios::kHeaderSize) {
    size_t size = structure_size(table, offset);
    if (table.byte(offset + smbios::kType) == smbios::kEndOfTable) {
      return static_cast<u16>(offset + size);
    }
    offset += size;
  }
  return static_cast<u16>(table.size() > 0xFFFF ? 0xFFFF : table.size());
}

}  // namespace ktr::fw

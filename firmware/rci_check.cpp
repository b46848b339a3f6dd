// The maker's RCI table: a global header ("_RC_") with the table's total
// length and its number of sub-tables, then the sub-tables, each with a zero
// 16-bit sum, as is the whole table's.
#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_layouts.h"
#include "firmware/table_checks.h"

namespace ktr::fw {

u32 rci_entry_length(FirmwareBytes entry) {
  if (!entry.holds(rci::kEntryShortLength, 2)) return 0;
  u16 length = entry.u16_at(rci::kEntryShortLength);
  if (length != 0) return length;
  return entry.holds(rci::kEntryLongLength, 4) ? entry.u32_at(rci::kEntryLongLength) : 0;
}

bool verify_rci_header(FirmwareBytes header) {
  if (!header.holds(0, rci::kGlobalHeaderSize)) return false;
  return header.u16_at(rci::kHeaderType) == 0 && header.text_at(rci::kHeaderSignatureAt, rci::kHeaderSignature) &&
         header.u32_at(rci::kTotalLength) != 0;
}

bool verify_rci_table(FirmwareBytes table) {
  if (!verify_rci_header(table)) return false;
  u32 total = table.u32_at(rci::kTotalLength);
  u16 declared = table.u16_at(rci::kSubTableCount);
  // The whole table must be held, global header included.
  if (total < rci::kGlobalHeaderSize || !table.holds(0, total) || declared == 0) return false;
  FirmwareBytes whole = table.first(total);
  if (sum16(whole) != 0) return false;
  u16 counted = 0;
  size_t offset = whole.u16_at(rci::kHeaderLength);
  while (counted < declared && offset < total) {
    u32 length = rci_entry_length(whole.from(offset));
    // A sub-table of no length would hold the walk in place; one running
    // past the table is not there.
    if (length == 0 || !whole.holds(offset, length)) break;
    if (sum16(whole.from(offset).first(length)) != 0) break;
    ++counted;
    offset += length;
  }
  return counted == declared;
}

}  // namespace ktr::fw

extern "C" {

booln VerifyRciGlobalHeader(const u8* header) {
  return ktr::fw::verify_rci_header(ktr::fw::FirmwareBytes(header, ktr::fw::rci::kGlobalHeaderSize)) ? TRUE : FALSE;
}

booln VerifyRciTable(const u8* table) {
  namespace fw = ktr::fw;
  fw::FirmwareBytes header(table, fw::rci::kGlobalHeaderSize);
  if (!fw::verify_rci_header(header)) return FALSE;
  // The caller holds the table of the total length its header gives.
  return fw::verify_rci_table(fw::FirmwareBytes(table, header.u32_at(fw::rci::kTotalLength))) ? TRUE : FALSE;
}

u32 GetRCITableHeaderLength(const u8* entry) {
  namespace fw = ktr::fw;
  // The entry header is 12 bytes: type, a word, the short length at 4 and
  // the long length at 8.
  return fw::rci_entry_length(fw::FirmwareBytes(entry, fw::rci::kEntryLongLength + 4));
}

void InitRCITableInfo(RCITableInfo* rciInfo) {
  if (rciInfo != nullptr) *rciInfo = RCITableInfo{};
}

s32 ProcessRCIInfo(RCITableInfo* rciInfo, const u8* rciEntry, const u8* rciTable) {
  namespace fw = ktr::fw;
  if (rciInfo == nullptr || rciEntry == nullptr || rciTable == nullptr) return KTR_BAD_ARGUMENT;
  fw::FirmwareBytes entry(rciEntry, fw::rci::kEntrySize);
  fw::FirmwareBytes header(rciTable, fw::rci::kGlobalHeaderSize);
  rciInfo->rciPresent = TRUE;
  rciInfo->rciInvalid = FALSE;
  rciInfo->entryByte6 = entry.byte(fw::rci::kEntryByte6);
  rciInfo->tableAddress = entry.u32_at(fw::rci::kEntryTableAddress);
  rciInfo->headerByte20 = header.byte(fw::rci::kHeaderByte20);
  rciInfo->headerByte21 = header.byte(fw::rci::kHeaderByte21);
  rciInfo->totalLength = header.u32_at(fw::rci::kTotalLength);
  rciInfo->subTableCount = static_cast<u16>(header.u16_at(fw::rci::kSubTableCount) + 1);
  return 0;
}

}  // extern "C"

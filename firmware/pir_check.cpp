// The PCI interrupt routing table ("$PIR"): version 1.0, a size above the
// 32-byte header in whole 16-byte slots, and a zero byte sum.
#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_layouts.h"
#include "firmware/table_checks.h"

namespace ktr::fw {

namespace {

constexpr size_t kSlotSize = 16;

}  // namespace

bool verify_pir(FirmwareBytes table) {
  if (!table.text_at(0, pir::kSignature) || !table.holds(pir::kTableSize, 2)) return false;
  u16 size = table.u16_at(pir::kTableSize);
  if (size <= pir::kHeaderSize || size % kSlotSize != 0 || !table.holds(0, size)) return false;
  return table.byte(pir::kMajor) == 1 && table.byte(pir::kMinor) == 0 && sum8(table.first(size)) == 0;
}

}  // namespace ktr::fw

extern "C" {

booln VerifyPciIrqTable(const u8* table) {
  namespace fw = ktr::fw;
  if (table == nullptr) return FALSE;
  // The caller holds the table of the size its header gives.
  fw::FirmwareBytes header(table, fw::pir::kHeaderSize);
  if (!header.text_at(0, fw::pir::kSignature)) return FALSE;
  return fw::verify_pir(fw::FirmwareBytes(table, header.u16_at(fw::pir::kTableSize))) ? TRUE : FALSE;
}

void ProcessPciIrqTable(const u8* table, SMBIOSTableInfo* smbiosInfo, u32 address) {
  namespace fw = ktr::fw;
  if (table == nullptr || smbiosInfo == nullptr) return;
  smbiosInfo->pciIrqTablePresent = TRUE;
  smbiosInfo->pciIrqTableAddress = address;
  smbiosInfo->pciIrqTableSize = fw::FirmwareBytes(table, fw::pir::kHeaderSize).u16_at(fw::pir::kTableSize);
}

}  // extern "C"

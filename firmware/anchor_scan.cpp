// The anchor scan: the window's 16-byte steps compared with the signatures
// of the SMBIOS entry point, the MP floating pointer and configuration
// table, the routing table, the RCI entry structure and the maker's name.
#include <ktrbas/device/memport.h>
#include <ktrbas/firmware/tables.h>

#include <cstring>
#include <string_view>

#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/model_identity.h"
#include "firmware/mp_records.h"
#include "firmware/table_checks.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

constexpr std::string_view kMaker = "Quon";

// An entry point at address: its table read from physical memory and walked.
// False when the table could not be read; the records then keep what an
// earlier entry point of the window gave, so that the table information
// never names a table that was not read.
bool read_and_walk_table(u8* entryPoint, u32 address, DiscoveryRecords& records) {
  SMBIOSTableInfo info = records.smbiosInfo;
  ProcessSmbiosEntryPointStructure(entryPoint, &info);
  HeapBlock<u8> table;
  if (!table.allocate(info.structTableLength)) return false;
  EnableSMBIOSTableMemoryAccess(address);
  if (PhysicalMemoryRead(info.structTableAddress, table.get(), info.structTableLength) != TRUE) return false;
  VerifySmbiosTable(table.get(), entryPoint, &info, &records.hostInfo, &records.hostSysInfo, nullptr);
  records.smbiosInfo = info;
  std::memcpy(records.entryPoint, entryPoint, SMBIOS_ENTRY_POINT_SIZE);
  return true;
}

// The "$RCI" entry at address: its table read, checked and recorded.
void read_rci_table(FirmwareBytes entry, u32 address, RCITableInfo& info) {
  if (!entry.holds(0, rci::kEntrySize)) return;
  u8 length = entry.byte(rci::kEntryLength);
  if (!entry.holds(0, length) || sum8(entry.first(length)) != 0) return;
  EnableRCITableMemoryAccess(address);
  u32 tableAddress = entry.u32_at(rci::kEntryTableAddress);
  HeapBlock<u8> table;
  if (!table.allocate(rci::kGlobalHeaderSize)) return;
  if (PhysicalMemoryRead(tableAddress, table.get(), rci::kGlobalHeaderSize) != TRUE) return;
  if (!verify_rci_header(FirmwareBytes(table.get(), rci::kGlobalHeaderSize))) {
    info.rciInvalid = TRUE;
    return;
  }
  u32 total = FirmwareBytes(table.get(), rci::kGlobalHeaderSize).u32_at(rci::kTotalLength);
  // The buffer never shrinks below the header the checks read.
  u32 room = total < rci::kGlobalHeaderSize ? static_cast<u32>(rci::kGlobalHeaderSize) : total;
  // A table running past the 32-bit physical address space cannot be read.
  if (u64{tableAddress} + room > 0x100000000ull) return;
  void* grown = SMReAllocMem(table.get(), room);
  if (grown == nullptr) return;
  table.release();
  table.reset(static_cast<u8*>(grown));
  if (PhysicalMemoryRead(tableAddress, table.get(), room) != TRUE) return;
  if (verify_rci_table(FirmwareBytes(table.get(), room))) {
    ProcessRCIInfo(&info, entry.data(), table.get());
  } else {
    info.rciPresent = TRUE;
    info.rciInvalid = TRUE;
  }
}

// Whether a byte begins one of the texts the scan below compares: most steps of
// a window begin with none, and are passed over on that one byte.
class AnchorFirstBytes {
 public:
  constexpr AnchorFirstBytes() {
    for (std::string_view text : {ep32::kAnchor, mp::kPointerSignature, mp::kTableSignature, pir::kSignature,
                                  rci::kEntrySignature, kMaker}) {
      starts_[static_cast<u8>(text[0])] = true;
    }
  }
  constexpr bool starts(u8 byte) const { return starts_[byte]; }

 private:
  bool starts_[256] = {};
};

constexpr AnchorFirstBytes kAnchorFirstBytes;

}  // namespace

bool scan_anchors(u8* window, size_t size, u32 base, DiscoveryRecords& records) {
  bool found = false;
  FirmwareBytes bytes(window, size);
  for (size_t offset = 0; offset + kAnchorStep <= size; offset += kAnchorStep) {
    if (!kAnchorFirstBytes.starts(window[offset])) continue;
    FirmwareBytes at = bytes.from(offset);
    auto address = static_cast<u32>(base + offset);
    if (at.text_at(0, ep32::kAnchor)) {
      if (verify_entry_point(window + offset, at.size(), at.size()) &&
          read_and_walk_table(window + offset, address, records)) {
        found = true;
      }
    } else if (at.text_at(0, mp::kPointerSignature)) {
      if (valid_floating_pointer(at)) record_floating_pointer(at, records.mpInfo);
    } else if (at.text_at(0, mp::kTableSignature)) {
      record_config_header(at, records.mpInfo);
    } else if (at.text_at(0, pir::kSignature)) {
      if (verify_pir(at)) ProcessPciIrqTable(window + offset, &records.smbiosInfo, address);
    } else if (at.text_at(0, rci::kEntrySignature)) {
      read_rci_table(at, address, records.rciInfo);
    } else if (at.text_at(0, kMaker)) {
      classify_system_model(at, records.hostInfo, records.hostSysInfo);
    }
  }
  return found;
}

}  // namespace ktr::fw

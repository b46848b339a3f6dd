// A window whose only SMBIOS entry point is a 64-bit one, as UEFI firmware
// without a legacy BIOS area leaves it: the table is read from physical
// memory at the entry point's address when all of it lies below 4 GiB,
// which is as far as this 32-bit interface reaches.
#include <ktrbas/device/memport.h>

#include <cerrno>
#include <cstring>

#include "firmware/entry_point_check.h"
#include "firmware/firmware_layouts.h"
#include "firmware/memory_scan.h"
#include "firmware/smbios3_table.h"
#include "firmware/table_take.h"
#include "support/heap_block.h"

namespace ktr::fw {

namespace {

constexpr u64 kFourGiB = 0x100000000ull;

// The entry point at address: true when its table was read and taken.
bool take_entry_point(FirmwareBytes at, u32 address, DiscoveryRecords& records, TrialNote& note) {
  // A copy: the check converts in place, and the window's next steps must
  // stay as firmware left them.
  u8 entryPoint[SMBIOS_ENTRY_POINT_SIZE + 1] = {};
  size_t held = at.size() < sizeof entryPoint ? at.size() : sizeof entryPoint;
  std::memcpy(entryPoint, at.data(), held);
  Smbios3Table where = smbios3_table_of(FirmwareBytes(entryPoint, held));
  if (!verify_entry_point(entryPoint, held, sizeof entryPoint)) {
    note = {SMBIOS_TRIAL_BAD_ENTRY_POINT, 0};
    return false;
  }
  // Compared without the sum, which wraps for an address near 2^64.
  if (where.address >= kFourGiB || where.maxSize > kFourGiB - where.address) {
    note = {SMBIOS_TRIAL_ABOVE_4GIB, 0};
    return false;
  }
  u16 length = smbios3_read_length(where);
  if (length < smbios::kHeaderSize) {
    note = {SMBIOS_TRIAL_BAD_TABLE, 0};
    return false;
  }
  HeapBlock<u8> table;
  if (!table.allocate(length)) {
    note = {SMBIOS_TRIAL_OUT_OF_MEMORY, 0};
    return false;
  }
  EnableSMBIOSTableMemoryAccess(address);
  errno = 0;
  if (PhysicalMemoryRead(static_cast<u32>(where.address), table.get(), length) != TRUE) {
    note = {SMBIOS_TRIAL_UNREADABLE, errno};
    return false;
  }
  take_smbios3_table(entryPoint, static_cast<u32>(where.address), FirmwareBytes(table.get(), length),
                     TableRecords{&records.smbiosInfo, &records.hostInfo, &records.hostSysInfo, records.entryPoint});
  return true;
}

}  // namespace

bool scan_smbios3_anchors(const u8* window, size_t size, u32 base, DiscoveryRecords& records, TrialNote& note) {
  FirmwareBytes bytes(window, size);
  for (size_t offset = 0; offset + kAnchorStep <= size; offset += kAnchorStep) {
    FirmwareBytes at = bytes.from(offset);
    if (!at.text_at(0, ep64::kAnchor)) continue;
    if (take_entry_point(at, static_cast<u32>(base + offset), records, note)) return true;
  }
  return false;
}

}  // namespace ktr::fw

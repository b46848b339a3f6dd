/*
 * Finds an RCI sub-table by type and instance, reading the table piece by piece through driver
 * requests. The walk first fetches the information record for the table's address and total
 * length, then reads one entry header per step and advances by the length in it. Nothing is kept
 * between calls, so each lookup starts again from the first entry.
 */
#include "firmware/rci_subtables.h"

#include <ktrbas/firmware/tables.h>

#include "firmware/firmware_records.h"
#include "firmware/smbios_request.h"
#include "device/request_layout.h"

namespace ktr::fw {

namespace rq = request;

namespace {

constexpr u32 kEntryHeaderRead = 12;
constexpr u32 kEntryType = 0;

// The status fields in the header are looked at only once the send itself has returned 0.
bool request_succeeded(s32 status, const u8* header) {
  return status == 0 && rq::load32(header, rq::kDriverStatus) == 0 && rq::command_status(header) == 0;
}

}  // namespace

bool fetch_rci_table_info(u8 (&reply)[48]) {
  std::memset(reply, 0, sizeof reply);
  s32 status = SMBIOSVCmd(sub::kRciTableInfo, reply, kHeaderSize, kHeaderSize);
  return request_succeeded(status, reply);
}

bool read_rci_bytes(u32 address, u32 count, u8* output) {
  HeapRequest request;
  if (!request.allocate(count)) return false;
  set_read_window(request.bytes(), address, 1, count);
  s32 status = request.send(sub::kRciTableRead, kHeaderSize, request.size());
  if (!request_succeeded(status, request.bytes())) return false;
  std::memcpy(output, request.data(), count);
  return true;
}

s32 find_rci_entry(u16 type, u16 instance, RciEntry& found) {
  u8 info[48];
  if (!fetch_rci_table_info(info)) return -1;
  auto record = record_copy<RCITableInfo>(info + rq::kParameter1);
  u32 tableAddress = record.tableAddress;
  u32 totalLength = record.totalLength;
  if (totalLength == 0) return -1;
  u32 passed = 0;
  // The 64-bit offset keeps the end check from wrapping: 0x20 + 0xFFFFFFF0 would be 0x10 in 32
  // bits and pass as inside the table.
  for (u64 offset = 0; offset < totalLength;) {
    u64 address = u64{tableAddress} + offset;
    u8 entry[kEntryHeaderRead];
    if (address > UINT32_MAX || !read_rci_bytes(static_cast<u32>(address), sizeof entry, entry)) return -1;
    u32 length = GetRCITableHeaderLength(entry);
    // Firmware lengths are not trusted: an entry running past the table's
    // end is malformed, and so is the rest of the walk.
    if (offset + length > totalLength) return -1;
    // The match comes before the zero-length check, so a found entry can carry length 0.
    if (rq::load16(entry, kEntryType) == type) {
      if (passed == instance) {
        found = {static_cast<u32>(address), length};
        return 0;
      }
      ++passed;
    }
    // A zero length would hold the walk in place.
    if (length == 0) return -1;
    offset += length;
  }
  return -1;
}

}  // namespace ktr::fw

// Commands 80 to 84: the RCI table information, raw reads and writes of
// the table, and its sub-tables by type and instance.
#include <ktrbas/device/module.h>

#include "firmware/rci_subtables.h"
#include "firmware/smbios_command_block.h"
#include "firmware/smbios_request.h"

namespace ktr::fw {
namespace {

constexpr u32 kRciInfoSize = FERX_RCI_TABLE_INFO_SIZE;

s32 read_subtable(CommandBlock& block, const RciEntry& entry) {
  u32 capacity = block.load32(12);
  u8* output = block.pointer(16);
  // With an entry of 100 bytes and a capacity of 0, the block gets 100 at offset 12. A null output
  // then makes this a successful size query, while a real output gets the too-small status.
  if (capacity < entry.length) {
    block.store32(12, entry.length);
    // Without an output the caller only asked for the size.
    return output == nullptr ? 0 : KTR_BUFFER_TOO_SMALL;
  }
  if (output == nullptr) return KTR_INVALID_PARAMETER;
  block.store32(12, entry.length);
  return read_rci_bytes(entry.address, entry.length, output) ? 0 : KTR_DATA_ERROR;
}

// Accepts fewer bytes than the entry holds, in which case the request covers only the first count
// bytes from the entry's address. A larger count is refused and the entry's length reported at
// offset 12.
s32 write_subtable(CommandBlock& block, const RciEntry& entry) {
  u32 count = block.load32(12);
  const u8* bytes = block.pointer(16);
  if (count > entry.length) {
    block.store32(12, entry.length);
    return KTR_BUFFER_TOO_SMALL;
  }
  if (bytes == nullptr) return KTR_INVALID_PARAMETER;
  HeapRequest request;
  if (!request.allocate(count)) return -1;
  // One element of count bytes, where the structure window asks for count elements of one byte.
  set_read_window(request.bytes(), entry.address, 1, count);
  std::memcpy(request.data(), bytes, count);
  // The data travels only inwards, so the whole request is sent and just the header comes back.
  return request.send(sub::kRciTableWrite, request.size(), kHeaderSize) == 0 ? 0 : KTR_DATA_ERROR;
}

}  // namespace

s32 command_rci_table_info(CommandBlock& block) {
  u8 reply[48];
  if (!fetch_rci_table_info(reply)) return -1;
  // The reply's payload begins at the first parameter, inside the header, not behind it.
  std::memcpy(block.at(8), reply + request::kParameter1, kRciInfoSize);
  return 0;
}

s32 command_rci_table_read(CommandBlock& block) {
  s32 status = read_window_command(sub::kRciTableRead, block.load32(8), block.load32(12), block.load32(16),
                                   block.pointer(20), -1);
  // Only a bad parameter keeps its own status; every other failure is folded into -1.
  return status == 0 || status == KTR_INVALID_PARAMETER ? status : -1;
}

s32 command_rci_table_write(CommandBlock& block) {
  // The product is taken in 64 bits: 65536 elements of 65536 bytes would become 0 in 32 bits,
  // whereas here allocate_for_command sees the true length and refuses it.
  u64 length = u64{block.load32(12)} * block.load32(16);
  const u8* bytes = block.pointer(20);
  if (bytes == nullptr) return KTR_INVALID_PARAMETER;
  HeapRequest request;
  if (s32 status = request.allocate_for_command(length, -1); status != 0) return status;
  set_read_window(request.bytes(), block.load32(8), block.load32(12), block.load32(16));
  std::memcpy(request.data(), bytes, static_cast<size_t>(length));
  return request.send(sub::kRciTableWrite, request.size(), kHeaderSize) == 0 ? 0 : -1;
}

s32 command_rci_subtable(CommandBlock& block) {
  RciEntry entry;
  // The entry is used only after a lookup that returned 0, and any lookup failure becomes -1.
  if (find_rci_entry(block.load16(8), block.load16(10), entry) != 0) return -1;
  return block.command() == SMBIOS_CMD_RCI_SUBTABLE_READ ? read_subtable(block, entry) : write_subtable(block, entry);
}

}  // namespace ktr::fw

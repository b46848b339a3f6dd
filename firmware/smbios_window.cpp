/*
 * Reads one structure's worth of table bytes and measures the structure by searching for the
 * double NUL behind its formatted area.
 */
#include "firmware/smbios_window.h"

#include <algorithm>

namespace ktr::fw {

u32 closed_structure_size(const u8* bytes, u32 length) {
  if (length < kStructHeaderSize) return 0;
  for (u32 at = bytes[kStructLength]; at + 1 < length; ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0) return at + 2;
  }
  return 0;
}

bool StructureWindow::allocate() { return request_.allocate(table_.largestStructure); }

s32 StructureWindow::read(u32 address) {
  // Cleared first, so that structure_size gives 0 after a failed read.
  length_ = 0;
  // Bytes past the table are never asked for; the request path would refuse
  // them anyway.
  if (address > table_.end()) return -1;
  // With 30 bytes left and a largest structure of 200, only 30 are requested.
  u64 window = std::min<u64>(table_.largestStructure, table_.end() - address);
  if (window < kStructHeaderSize) return KTR_DATA_ERROR;
  auto count = static_cast<u32>(window);
  set_read_window(request_.bytes(), address, count, 1);
  if (request_.send(sub::kSmbiosTableRead, kHeaderSize, kHeaderSize + count) != 0) return -1;
  length_ = count;
  return 0;
}

}  // namespace ktr::fw

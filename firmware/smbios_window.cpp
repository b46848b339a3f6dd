#include "firmware/smbios_window.h"

#include <algorithm>
#include <cstring>

namespace ktr::fw {

u32 closed_structure_size(const u8* bytes, u32 length) {
  if (length < kStructHeaderSize) return 0;
  for (u32 at = bytes[kStructLength]; at + 1 < length; ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0) return at + 2;
  }
  return 0;
}

s32 window_length(const SmbiosTable& table, u32 address, u32* length) {
  // Bytes past the table are never asked for; the request path would refuse
  // them anyway.
  if (address > table.end()) return -1;
  u64 window = std::min<u64>(table.largestStructure, table.end() - address);
  if (window < kStructHeaderSize) return KTR_DATA_ERROR;
  *length = static_cast<u32>(window);
  return 0;
}

bool StructureWindow::allocate() { return request_.allocate(table_.largestStructure); }

s32 StructureWindow::read(u32 address) {
  length_ = 0;
  u32 count = 0;
  s32 status = window_length(table_, address, &count);
  if (status != 0) return status;
  set_read_window(request_.bytes(), address, count, 1);
  if (request_.send(sub::kSmbiosTableRead, kHeaderSize, kHeaderSize + count) != 0) return -1;
  bytes_ = request_.data();
  length_ = count;
  return 0;
}

s32 copy_structure(const WindowBytes& window, u16* size, void* buffer) {
  u32 structSize = window.structure_size();
  if (structSize < kStructHeaderSize || structSize > *size) return KTR_INVALID_PARAMETER;
  std::memcpy(buffer, window.bytes(), structSize);
  *size = static_cast<u16>(structSize);
  return 0;
}

}  // namespace ktr::fw

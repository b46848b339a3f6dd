/*
 * Sizes the request for the data, fills in the read window and sends only the header.
 */
#include "firmware/bios_area.h"

namespace ktr::fw {

s32 read_physical(u32 address, u32 length, HeapRequest& request) {
  if (!request.allocate(length)) return -1;
  set_read_window(request.bytes(), address, length, 1);
  return request.send(sub::kPhysicalMemoryRead, kHeaderSize, request.size());
}

}  // namespace ktr::fw

// The search of the BIOS segments for a signature, used to find the version
// text on machines without an SMBIOS table.
#include <ktrbas/firmware/bios.h>

#include <array>
#include <cstring>

#include "firmware/bios_area.h"

namespace {

// The segments in the order they are searched, and the bytes read of each.
constexpr std::array<u32, 4> kSegments = {0xF0000, 0xE0000, 0xD0000, 0xC0000};
constexpr u32 kSegmentBytes = 65535;

// The offset of the first match in bytes, or -1.
s64 find_in(const u8* bytes, u32 size, const u8* signature, u32 length) {
  const u8 first = signature[0];
  for (u32 offset = 0; offset + length <= size; ++offset) {
    if (bytes[offset] == first && std::memcmp(bytes + offset + 1, signature + 1, length - 1) == 0) return offset;
  }
  return -1;
}

}  // namespace

extern "C" {

s32 FindBIOSSig(const u8* signature, u32 length, u32* address) {
  // An empty signature would match anywhere and has no first byte to look for.
  if (signature == nullptr || address == nullptr || length == 0 || length > kSegmentBytes) {
    return KTR_INVALID_PARAMETER;
  }
  for (u32 segment : kSegments) {
    // Each segment is read with one request, into a fresh buffer so that a
    // failed read leaves nothing of the previous one behind.
    ktr::fw::HeapRequest request;
    if (ktr::fw::read_physical(segment, kSegmentBytes, request) != 0) return -1;
    s64 offset = find_in(request.data(), kSegmentBytes, signature, length);
    if (offset >= 0) {
      *address = segment + static_cast<u32>(offset);
      return 0;
    }
  }
  return -1;
}

}  // extern "C"

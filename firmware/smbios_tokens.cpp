// SMBIOSFindToken: a CMOS token entry among the maker's token structures.
#include <ktrbas/firmware/smbios.h>

#include "firmware/cmos_token.h"
#include "firmware/smbios_window.h"

namespace {

namespace rq = ktr::request;
using namespace ktr::fw;

constexpr u32 kMaxTokenStructures = 16;
constexpr u16 kEndOfTokens = 0xFFFF;

}  // namespace

extern "C" {

s32 SMBIOSFindToken(u16 token, u16* size, void* buffer, u8** entry) {
  if (size == nullptr || buffer == nullptr || entry == nullptr) return -1;
  auto* bytes = static_cast<u8*>(buffer);
  const u16 capacity = *size;
  for (u16 instance = 0; instance < kMaxTokenStructures; ++instance) {
    u16 structSize = capacity;
    if (SMBIOSGetStruct(&structSize, buffer, SMBIOS_SELECT_BY_TYPE, SMBIOS_TOKEN_STRUCT_TYPE, instance, 0) != 0) {
      return -1;
    }
    // Only whole entries are looked at: one cut off by the structure's end
    // would be read past the structure.
    for (u32 at = token_layout::kFirstEntry; at + sizeof(SMBIOSTokenEntry) <= structSize;
         at += sizeof(SMBIOSTokenEntry)) {
      u16 id = rq::load16(bytes, at);
      if (id == kEndOfTokens) break;
      if (id == token) {
        *entry = bytes + at;
        *size = structSize;
        return 0;
      }
    }
  }
  return -1;
}

}  // extern "C"

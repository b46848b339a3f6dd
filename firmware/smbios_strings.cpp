// SMBIOSFindString: the n-th string of a structure's string set.
#include <ktrbas/firmware/smbios.h>

#include "firmware/smbios_window.h"

extern "C" {

astring* SMBIOSFindString(u8 number, const u16* structSize, const void* structure) {
  if (number == 0 || structSize == nullptr || structure == nullptr) return nullptr;
  const auto* bytes = static_cast<const u8*>(structure);
  u32 size = *structSize;
  if (size < ktr::fw::kStructHeaderSize) return nullptr;
  // The string set starts right behind the formatted area, whose length the structure itself
  // states.
  u32 at = bytes[ktr::fw::kStructLength];
  if (at >= size) return nullptr;
  // Number 3 passes two strings, each up to its NUL and one byte on. Both steps check the size, so
  // the returned start lies inside the structure.
  for (u32 skipped = 1; skipped < number; ++skipped) {
    while (bytes[at] != 0) {
      if (++at >= size) return nullptr;
    }
    if (++at >= size) return nullptr;
  }
  return reinterpret_cast<astring*>(const_cast<u8*>(bytes + at));
}

}  // extern "C"

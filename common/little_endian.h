// Little-endian loads and stores at any alignment.
#pragma once

#include <ktrbas/types.h>

#include <bit>
#include <cstring>

namespace ktr {

inline u32 load_le32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void store_le32(u8* p, u32 v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace ktr

// Small SSE2/SSSE3 helpers for the vector text engines. Every function that
// uses them carries KTR_SSSE3_TARGET, so the rest of the library stays built
// for the i686 baseline and they run only where the dispatcher found SSSE3.
#pragma once

#include <immintrin.h>

#include <ktrbas/types.h>

#define KTR_SSSE3_TARGET __attribute__((target("ssse3")))

namespace ktr::lanes {

KTR_SSSE3_TARGET inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
KTR_SSSE3_TARGET inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Bits of mask from ifSet, the others from ifClear.
KTR_SSSE3_TARGET inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// The top bit of each byte, byte k at bit k.
KTR_SSSE3_TARGET inline u32 byte_mask(__m128i v) { return static_cast<u32>(_mm_movemask_epi8(v)); }

// Byte shuffles for _mm_shuffle_epi8 keyed by an 8-bit mask, each with the
// number of bytes it keeps; the bytes behind those are zero.
struct ShuffleTable {
  u8 shuffle[256][16];
  u8 length[256];
};

// The table where pick(key, keep) calls keep(index) for each source byte that
// the key's shuffle keeps, in order.
template <typename Pick>
constexpr ShuffleTable make_shuffle_table(Pick pick) {
  ShuffleTable t{};
  for (u32 key = 0; key < 256; ++key) {
    u32 n = 0;
    pick(key, [&](u32 index) { t.shuffle[key][n++] = static_cast<u8>(index); });
    t.length[key] = static_cast<u8>(n);
    while (n < 16) t.shuffle[key][n++] = 0x80;  // a zero byte
  }
  return t;
}

}  // namespace ktr::lanes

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

}  // namespace ktr::lanes

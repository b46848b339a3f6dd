// The CRC by folding with carry-less multiplication (PCLMULQDQ), for
// processors that have it; several times faster than any table.
//
// Four 128-bit lanes run over the data; each step multiplies a lane by
// x^(512+32) and x^(512-32) modulo the polynomial (its two 64-bit halves)
// and adds the next 64 bytes, which keeps the message's remainder unchanged.
// The lanes then fold into one with x^(128+32) and x^(128-32); its 16 bytes
// carry the same CRC as the message so far and finish through the tables.
#include <immintrin.h>

#include <cstddef>

#include "common/cpu_features.h"
#include "common/crc32_internal.h"

namespace {

// x^n mod P, bit-reflected and shifted left by one, for the reflected
// polynomial 0xEDB88320 (normal form 0x104C11DB7).
constexpr long long kFold512Low = 0x154442BD4;   // n = 4 * 128 + 32
constexpr long long kFold512High = 0x1C6E41596;  // n = 4 * 128 - 32
constexpr long long kFold128Low = 0x1751997D0;   // n = 128 + 32
constexpr long long kFold128High = 0x0CCAA009E;  // n = 128 - 32

constexpr size_t kLane = 16;
constexpr size_t kLanes = 4;

#define KTR_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

KTR_CLMUL_TARGET inline __m128i load(const u8* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KTR_CLMUL_TARGET inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

namespace ktr::crc32 {

bool clmul_supported() { return cpu_has_clmul(); }

// Needs at least 64 bytes; fewer go through the tables alone.
KTR_CLMUL_TARGET u32 update_clmul(u32 crc, const u8* p, size_t n) {
  if (n < kLane * kLanes) return update_tables(crc, p, n);
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(p + kLane);
  __m128i x2 = load(p + 2 * kLane);
  __m128i x3 = load(p + 3 * kLane);
  p += kLane * kLanes;
  n -= kLane * kLanes;
  const __m128i by512 = _mm_set_epi64x(kFold512High, kFold512Low);
  for (; n >= kLane * kLanes; n -= kLane * kLanes, p += kLane * kLanes) {
    x0 = fold(x0, by512, load(p));
    x1 = fold(x1, by512, load(p + kLane));
    x2 = fold(x2, by512, load(p + 2 * kLane));
    x3 = fold(x3, by512, load(p + 3 * kLane));
  }
  const __m128i by128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x = fold(x0, by128, x1);
  x = fold(x, by128, x2);
  x = fold(x, by128, x3);
  for (; n >= kLane; n -= kLane, p += kLane) x = fold(x, by128, load(p));
  alignas(16) u8 rest[kLane];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return update_tables(update_tables(0, rest, kLane), p, n);
}

}  // namespace ktr::crc32

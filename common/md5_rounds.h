// The pieces of the MD5 compression function (RFC 1321).
#pragma once

#include <ktrbas/types.h>

#include <array>
#include <bit>
#include <cstddef>

namespace ktr::md5 {

// T[i] = floor(4294967296 * |sin(i)|) for i = 1 to 64; kT[i - 1] holds T[i].
inline constexpr std::array<u32, 64> kT = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

inline constexpr std::array<u32, 4> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

inline constexpr size_t kBlockSize = 64;

// The round functions, in forms with fewer operations than the RFC's
// definitions but the same values.
constexpr u32 round_f(u32 x, u32 y, u32 z) { return z ^ (x & (y ^ z)); }  // (x & y) | (~x & z)
constexpr u32 round_g(u32 x, u32 y, u32 z) { return y ^ (z & (x ^ y)); }  // (x & z) | (y & ~z)
constexpr u32 round_h(u32 x, u32 y, u32 z) { return x ^ y ^ z; }
constexpr u32 round_i(u32 x, u32 y, u32 z) { return y ^ (x | ~z); }

// a = b + ((a + fn(b, c, d) + x + t) <<< s)
template <u32 (*Fn)(u32, u32, u32)>
constexpr u32 step(u32 a, u32 b, u32 c, u32 d, u32 x, int s, u32 t) {
  return b + std::rotl(a + Fn(b, c, d) + x + t, s);
}

// Runs count consecutive 64-byte blocks through the compression function.
void transform_blocks(u32 state[4], const u8* blocks, size_t count);

}  // namespace ktr::md5

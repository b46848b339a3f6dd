// Byte and word sums: every table check of the discovery ends in one, and
// the scan runs them over candidate anchors of a 64 KiB window.
#include <ktrbas/firmware/tables.h>

#include <cstdint>

#include "firmware/firmware_bytes.h"

namespace ktr::fw {

namespace {

constexpr u32 kEvenBytes = 0x00FF00FF;
// Words per block of the four-lane sum: the 16-bit lanes below hold at most
// 257 times 255 before they would carry into each other.
constexpr size_t kBlockWords = 256;

u8 byte_sum(const u8* p, size_t n) {
  u8 sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<u8>(sum + p[i]);
  return sum;
}

// The four byte lanes of a block of aligned words, folded into one byte.
// The even lanes (bytes 0 and 2) gather in 16-bit halves of one
// accumulator; the plain word sum minus them leaves the odd lanes (bytes 1
// and 3) at bits 8 to 23 and 24 to 31, which is all that counts modulo 256.
// One mask and two adds per word.
u8 lane_sum(const u8* p, size_t count) {
  p = static_cast<const u8*>(__builtin_assume_aligned(p, 4));
  u32 even = 0;
  u32 all = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    u32 a = load_le32(p + 4 * i), b = load_le32(p + 4 * i + 4);
    u32 c = load_le32(p + 4 * i + 8), d = load_le32(p + 4 * i + 12);
    even += (a & kEvenBytes) + (b & kEvenBytes) + (c & kEvenBytes) + (d & kEvenBytes);
    all += a + b + c + d;
  }
  for (; i < count; ++i) {
    u32 w = load_le32(p + 4 * i);
    even += w & kEvenBytes;
    all += w;
  }
  u32 odd = all - even;
  return static_cast<u8>(even + (even >> 16) + (odd >> 8) + (odd >> 24));
}

}  // namespace

u8 sum8(FirmwareBytes bytes) {
  const u8* p = bytes.data();
  size_t n = bytes.size();
  // Short or unaligned buffers are summed byte by byte.
  if (n <= 13 || reinterpret_cast<uintptr_t>(p) % 4 != 0) return byte_sum(p, n);
  size_t word_count = n / 4;
  u8 sum = 0;
  for (size_t done = 0; done < word_count; done += kBlockWords) {
    size_t count = word_count - done < kBlockWords ? word_count - done : kBlockWords;
    sum = static_cast<u8>(sum + lane_sum(p + 4 * done, count));
  }
  return static_cast<u8>(sum + byte_sum(p + word_count * 4, n % 4));
}

u16 sum16(FirmwareBytes bytes) {
  u16 sum = 0;
  size_t n = bytes.size();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) sum = static_cast<u16>(sum + bytes.u16_at(i));
  if (i < n) sum = static_cast<u16>(sum + bytes.byte(i));
  return sum;
}

}  // namespace ktr::fw

extern "C" {

u8 CheckSum8(const void* buffer, u32 length) {
  return ktr::fw::sum8(ktr::fw::FirmwareBytes(static_cast<const u8*>(buffer), length));
}

u16 CheckSum16(const void* buffer, u32 length) {
  return ktr::fw::sum16(ktr::fw::FirmwareBytes(static_cast<const u8*>(buffer), length));
}

}  // extern "C"

// CRC-32 without the final inversion (reflected polynomial 0xEDB88320,
// initial value 0xFFFFFFFF), over a buffer extended with zero bytes.
//
// Long buffers go through the carry-less multiplication folding where the
// processor has it. Everything else goes sixteen bytes at a time through
// sixteen tables: table k maps a byte to the CRC of that byte followed by k
// zero bytes, so the sixteen lookups of one step are independent of each
// other and only four of them wait for the CRC.
#include <ktrbas/digest.h>

#include <array>
#include <cstddef>
#include <utility>

#include "common/crc32_internal.h"
#include "common/little_endian.h"

namespace {

constexpr u32 kPolynomial = 0xEDB88320u;
constexpr u32 kInitial = 0xFFFFFFFFu;
constexpr size_t kSlice = 16;
// Below this many bytes the table loop beats setting up the folding.
constexpr size_t kFoldThreshold = 64;

using Tables = std::array<std::array<u32, 256>, kSlice>;

constexpr Tables make_tables() {
  Tables t{};
  for (u32 n = 0; n < 256; ++n) {
    u32 crc = n;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
    t[0][n] = crc;
  }
  for (size_t k = 1; k < kSlice; ++k) {
    for (u32 n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = make_tables();

// What a four-byte word contributes when k more bytes follow it in the slice.
inline u32 fold_word(u32 word, size_t k) {
  return kTables[k + 3][word & 0xFF] ^ kTables[k + 2][(word >> 8) & 0xFF] ^
         kTables[k + 1][(word >> 16) & 0xFF] ^ kTables[k][word >> 24];
}

// What the twelve bytes after the first word of a slice contribute: byte i
// goes through table 15 - i. Byte loads index the tables without shifts.
template <size_t... I>
inline u32 fold_bytes(const u8* p, std::index_sequence<I...>) {
  return (kTables[kSlice - 5 - I][p[4 + I]] ^ ...);
}

inline u32 update_byte(u32 crc, u8 byte) { return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF]; }

}  // namespace

namespace ktr::crc32 {

u32 update_tables(u32 crc, const u8* p, size_t n) {
  for (; n >= kSlice; n -= kSlice, p += kSlice) {
    crc = fold_word(crc ^ ktr::load_le32(p), 12) ^
          fold_bytes(p, std::make_index_sequence<kSlice - 4>{});
  }
  for (; n != 0; --n) crc = update_byte(crc, *p++);
  return crc;
}

// Zero bytes leave only the lookups of the CRC itself.
u32 update_zeros(u32 crc, size_t n) {
  for (; n >= kSlice; n -= kSlice) crc = fold_word(crc, 12);
  for (; n != 0; --n) crc = update_byte(crc, 0);
  return crc;
}

}  // namespace ktr::crc32

extern "C" u32 GenerateCRC32(const void* buffer, u32 length, u32 count) {
  // Without a buffer there are no bytes to read: every byte counts as zero.
  u32 available = buffer == nullptr ? 0 : length;
  u32 fromBuffer = count < available ? count : available;
  const u8* bytes = static_cast<const u8*>(buffer);
  u32 crc = fromBuffer >= kFoldThreshold && ktr::crc32::clmul_supported()
                ? ktr::crc32::update_clmul(kInitial, bytes, fromBuffer)
                : ktr::crc32::update_tables(kInitial, bytes, fromBuffer);
  return ktr::crc32::update_zeros(crc, count - fromBuffer);
}

// CMOS tokens as the identity and update rules use them: where the token's
// byte lies, through which ports, and how the CMOS checksum covering it is
// kept.
#pragma once

#include <ktrbas/types.h>

namespace ktr::fw {

// Offsets of the token structure (type 212).
namespace token_layout {
constexpr u32 kIndexPort = 4;
constexpr u32 kDataPort = 6;
constexpr u32 kChecksumType = 8;
constexpr u32 kChecksumFirst = 9;
constexpr u32 kChecksumLast = 10;
constexpr u32 kChecksumOffset = 11;
constexpr u32 kFirstEntry = 12;
}  // namespace token_layout

struct CmosToken {
  u16 indexPort;
  u16 dataPort;
  u8 checksumType;
  u8 checksumFirst;
  u8 checksumLast;
  u8 checksumOffset;
  u8 cmosIndex;
  u8 andMask;
  u8 orValue;

  // Recomputes the CMOS checksum that covers the token's bytes.
  void update_checksum() const;
};

// Finds a token in the cached table's token structures: 0, or -1 when it is
// missing or the working buffer cannot be allocated.
s32 find_cmos_token(u16 id, CmosToken& token);

}  // namespace ktr::fw

// The engines behind ktr::ucs2_to_utf8 and ktr::utf8_to_ucs2, each with the
// contract of utf_transcode.h, for the dispatcher and for the tests that hold
// them against each other.
#pragma once

#include <ktrbas/types.h>

namespace ktr::transcode {

// A word at a time; any processor. The reference for the others.
s32 scalar_ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced);
s32 scalar_utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced);

// Sixteen bytes at a time with SSSE3 byte shuffles; call only where
// ssse3_supported() holds.
bool ssse3_supported();
s32 ssse3_ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced);
s32 ssse3_utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced);

// Which engine the dispatcher takes: the fastest the processor runs, or the
// scalar one whatever the processor (tests use it to run both everywhere).
enum class Engine { fastest, scalar };
void use_engine(Engine engine);

}  // namespace ktr::transcode

// Whole-range conversions between UCS-2 and UTF-8, the engine below the string
// converters and the managed strings. A range holds no terminator; its end
// counts as the end of the string, so a character cut by it is invalid.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// UCS-2 units to UTF-8. With out NULL only *produced (the bytes needed) is
// computed. Status 0, 16 when a character does not fit in room bytes, 257 for
// a lone surrogate. *produced is set only on success.
s32 ucs2_to_utf8(const u16* src, u32 units, char* out, u32 room, u32* produced);

// UTF-8 bytes to UCS-2 units; room and *produced in units. Status 0, 16 when a
// character does not fit, 257 for a sequence that cannot be decoded or a value
// above 0x10FFFF.
s32 utf8_to_ucs2(const char* src, u32 bytes, u16* out, u32 room, u32* produced);

}  // namespace ktr

// Lengths of ustrings, shared by the converters and the managed strings.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Units before the zero unit.
u32 ucs2_length(const u16* s);
// Units before the zero unit, at most limit; never reads s[limit].
u32 ucs2_length_bounded(const u16* s, u32 limit);

}  // namespace ktr

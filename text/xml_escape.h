// Escaping text for XML: the five characters with meaning in markup become
// their entities, in one or more passes.
#pragma once

#include <ktrbas/types.h>

#include <string_view>

namespace ktr {

// More passes than this are applied as this many.
constexpr u32 kMaxEscapePasses = 16;

// text escaped passes times (1 to kMaxEscapePasses) as a heap text
// (SMAllocMem, NUL-terminated), its length in *length; NULL when memory is
// short or the result would not fit 32 bits.
char* escape_xml(std::string_view text, u32 passes, u32* length);

}  // namespace ktr

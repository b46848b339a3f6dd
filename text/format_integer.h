// Integer conversions of the formatting engine: d i (signed), o u x X and p.
#pragma once

#include <ktrbas/types.h>

#include "text/format_field.h"
#include "text/format_sink.h"

namespace ktr::fmt {

// "d" and "i".
void emit_signed(Sink& out, const Spec& spec, s32 value);
// "o", "u", "x", "X" by spec.conversion, and "p" (lower-case hex, "0x" always).
void emit_unsigned(Sink& out, const Spec& spec, u32 value);

}  // namespace ktr::fmt

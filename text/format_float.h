// Floating-point conversions of the formatting engine: e E f g G.
#pragma once

#include <ktrbas/types.h>

#include "text/format_field.h"
#include "text/format_sink.h"

namespace ktr::fmt {

// The digits are correctly rounded and the decimal point is always ".",
// whatever the process's locale.
void emit_double(Sink& out, const Spec& spec, double value);

}  // namespace ktr::fmt

// The "S" conversion: a ustring printed in its UTF-8 form.
#pragma once

#include <ktrbas/types.h>

#include "text/format_field.h"
#include "text/format_sink.h"

namespace ktr::fmt {

// Prints text (NULL: "(null)"); the precision counts UTF-8 bytes. Returns
// false, having printed nothing, when the size query, the allocation or the
// conversion fails.
bool emit_ucs2(Sink& out, const Spec& spec, const ustring* text);

}  // namespace ktr::fmt

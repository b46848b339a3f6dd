/*
 * Sizes the UTF-8 form with a first call, converts into a temporary heap block and prints that as
 * a string field.
 */
#include "text/format_ucs2.h"

#include <ktrbas/support/memory.h>
#include <ktrbas/text/unicode.h>

namespace ktr::fmt {

bool emit_ucs2(Sink& out, const Spec& spec, const ustring* text) {
  if (!text) {
    emit_string(out, spec, nullptr);
    return true;
  }
  u32 size = 0;
  if (UCS2StrToUTF8Str(nullptr, &size, text) != KTR_SUCCESS || size == 0) return false;
  auto* utf8 = static_cast<char*>(SMAllocMem(size));
  if (!utf8) return false;
  bool converted = UCS2StrToUTF8Str(utf8, &size, text) == KTR_SUCCESS;
  if (converted) emit_string(out, spec, utf8);
  // Freed on both outcomes; the sink keeps no pointer into it.
  SMFreeMem(utf8);
  return converted;
}

}  // namespace ktr::fmt

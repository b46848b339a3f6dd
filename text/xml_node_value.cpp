// The text of one typed value in the XML buffer.
#include <ktrbas/support/memory.h>
#include <ktrbas/text/typevalue.h>
#include <ktrbas/text/unicode.h>
#include <ktrbas/text/xmlbuf.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "support/heap_block.h"
#include "text/type_value_codes.h"
#include "text/xml_escape.h"

// Callers lay the options out themselves.
static_assert(sizeof(XGValueOptions) == 3);
static_assert(offsetof(XGValueOptions, formatFlags) == 0);
static_assert(offsetof(XGValueOptions, escapePasses) == 2);

namespace {

using HeapText = ktr::HeapBlock<char>;
using ktr::xlt::load;

// Appends text, escaped when passes asks for it.
s32 append_text(SSUTF8Str* buffer, std::string_view text, u32 passes) {
  if (text.empty()) return KTR_SUCCESS;
  if (passes == 0) {
    SSUTF8StrNCatUTF8Str(buffer, text.data(), static_cast<u32>(text.size()));
    return KTR_SUCCESS;
  }
  u32 length = 0;
  HeapText escaped(ktr::escape_xml(text, passes, &length));
  if (escaped.get() == nullptr) return KTR_OUT_OF_MEMORY;
  SSUTF8StrNCatUTF8Str(buffer, escaped.get(), length);
  return KTR_SUCCESS;
}

// An astring whose size counts its NUL: the bytes before the NUL, at most
// size - 1 of them.
s32 append_astring(SSUTF8Str* buffer, const char* text, u32 size, u32 passes) {
  if (size == 0) return KTR_SUCCESS;
  return append_text(buffer, std::string_view(text, strnlen(text, size - 1)), passes);
}

s32 append_ustring(SSUTF8Str* buffer, const ustring* text, u32 passes) {
  u32 size = 0;
  if (UCS2StrToUTF8Str(nullptr, &size, text) != KTR_SUCCESS) return KTR_FAILED;
  HeapText utf8;
  if (!utf8.allocate(size)) return KTR_OUT_OF_MEMORY;
  if (UCS2StrToUTF8Str(utf8.get(), &size, text) != KTR_SUCCESS) return KTR_FAILED;
  return append_text(buffer, std::string_view(utf8.get(), size - 1), passes);
}

// Codes the translation writes: a first buffer of the room the code needs,
// and a second one of the size the translation names when that is short.
s32 append_translated(SSUTF8Str* buffer, const void* value, u32 size, u32 type) {
  const u32 code = ktr::xlt::code_of(type);
  u32 room = code < XLT_TYPE_BINARY ? ktr::xlt::text_room(code, ktr::xlt::flags_of(type), value) : 0;
  HeapText text;
  if (room != 0 && !text.allocate(room)) return KTR_OUT_OF_MEMORY;
  u32 textSize = room;
  s32 status = XLTTypeValueToUTF8(value, size, text.get(), &textSize, type);
  if (status == KTR_BUFFER_TOO_SMALL) {
    if (!text.allocate(textSize)) return KTR_OUT_OF_MEMORY;
    status = XLTTypeValueToUTF8(value, size, text.get(), &textSize, type);
  }
  if (status != KTR_SUCCESS) return status;
  SSUTF8StrNCatUTF8Str(buffer, text.get(), textSize - 1);
  return KTR_SUCCESS;
}

// Codes the translation refuses (with 2) rather than the buffer (with -1).
bool is_refused_by_translation(u8 type) {
  switch (type) {
    case 33:
    case 34:
    case 35:
    case 37:
    case 38:
    case 39:
    case 40:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

s32 XGBufCatNodeValue(SSUTF8Str* buffer, const void* value, u32 size, u8 type,
                      const XGValueOptions* options) {
  if (buffer == nullptr) return KTR_BAD_ARGUMENT;
  if (value == nullptr) return KTR_NOT_FOUND;
  const u32 passes = options != nullptr ? options->escapePasses : 0;
  const u32 flags = options != nullptr ? options->formatFlags : 0;

  switch (type) {
    case XLT_TYPE_ASTRING:
      return append_astring(buffer, static_cast<const char*>(value), size, passes);
    case XLT_TYPE_USTRING:
      return append_ustring(buffer, static_cast<const ustring*>(value), passes);
    case XGBUF_TYPE_ASTRING_PTR:
    case XGBUF_TYPE_ASTRING_PTR2: {
      const char* text = load<const char*>(value);
      if (text == nullptr) return KTR_NOT_FOUND;
      return append_astring(buffer, text, size, passes);
    }
    case XGBUF_TYPE_USTRING_PTR: {
      const ustring* text = load<const ustring*>(value);
      if (text == nullptr) return KTR_NOT_FOUND;
      return append_ustring(buffer, text, passes);
    }
    default:
      break;
  }
  if (type <= XLT_TYPE_BINARY || is_refused_by_translation(type)) {
    // Only the second byte carries flags; the code stays as given.
    return append_translated(buffer, value, size, type | (flags & 0xFF00u));
  }
  return KTR_FAILED;
}

}  // extern "C"

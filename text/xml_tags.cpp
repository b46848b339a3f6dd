// Tags, attributes and whole elements of the XML buffer.
#include <ktrbas/text/xmlbuf.h>

#include <string_view>

#include "text/xml_append.h"

namespace {

// "<name attributes" and the closing characters, in one append.
void append_start_tag(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes,
                      std::string_view close) {
  // NULL attributes give an empty view as well, so no stray space follows the name. With name "a",
  // list x="1" and close " />" the tag is <a x="1" />.
  std::string_view list = ktr::text_of(attributes);
  if (list.empty()) {
    ktr::append_pieces(buffer, {"<", name, close});
  } else {
    ktr::append_pieces(buffer, {"<", name, " ", list, close});
  }
}

}  // namespace

extern "C" {

s32 XGBufCatBeginNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes) {
  if (buffer == nullptr || name == nullptr) return KTR_BAD_ARGUMENT;
  append_start_tag(buffer, name, attributes, ">");
  return KTR_SUCCESS;
}

s32 XGBufCatEmptyNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes) {
  if (buffer == nullptr || name == nullptr) return KTR_BAD_ARGUMENT;
  append_start_tag(buffer, name, attributes, " />");
  return KTR_SUCCESS;
}

s32 XGBufCatEndNode(SSUTF8Str* buffer, const astring* name) {
  if (buffer == nullptr || name == nullptr) return KTR_BAD_ARGUMENT;
  ktr::append_pieces(buffer, {"</", name, ">"});
  return KTR_SUCCESS;
}

s32 XGBufCatNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes, const void* value,
                 u32 size, u8 type, const XGValueOptions* options) {
  // This call also checks buffer and name for the steps below.
  s32 status = XGBufCatBeginNode(buffer, name, attributes);
  if (status != KTR_SUCCESS) return status;
  // A missing value leaves the element empty.
  status = XGBufCatNodeValue(buffer, value, size, type, options);
  // KTR_NOT_FOUND stands for a NULL value, or a NULL text pointer stored in it; the end tag still
  // follows and gives <a></a>.
  if (status != KTR_SUCCESS && status != KTR_NOT_FOUND) return status;
  return XGBufCatEndNode(buffer, name);
}

// Escaping is left to options: with NULL options a text value goes in as it stands. A missing
// value yields name="" and, unlike in XGBufCatNode, its KTR_NOT_FOUND reaches the caller.
s32 XGBufCatAttribute(SSUTF8Str* list, const astring* name, const void* value, u32 size, u8 type,
                      const XGValueOptions* options) {
  if (list == nullptr || name == nullptr) return KTR_BAD_ARGUMENT;
  // The list's own length tells whether this is the first attribute, so repeated calls build a="1"
  // b="2", ready to be passed as the attributes of a tag.
  std::string_view separator = list->length != 0 ? " " : "";
  ktr::append_pieces(list, {separator, name, "=\""});
  s32 status = XGBufCatNodeValue(list, value, size, type, options);
  // The quote closes the attribute even when the value failed.
  ktr::append_pieces(list, {"\""});
  return status;
}

}  // extern "C"

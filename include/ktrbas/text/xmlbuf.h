/* XML generation buffer: XML text built in memory, element by element,
 * without line breaks or indentation. */
#ifndef KTRBAS_TEXT_XMLBUF_H
#define KTRBAS_TEXT_XMLBUF_H

#include <ktrbas/types.h>
#include <ktrbas/text/unicode.h>

KTRBAS_EXTERN_C_BEGIN

/* Value type codes of XGBufCatNodeValue beyond the translation's 0 to 14. */
#define XGBUF_TYPE_ASTRING_PTR 48u  /* the address of an astring pointer */
#define XGBUF_TYPE_USTRING_PTR 49u  /* the address of a ustring pointer */
#define XGBUF_TYPE_ASTRING_PTR2 50u /* the same as 48 */

/* How a value is written: formatFlags (0x100, 0x200, 0x400) go into the
 * second byte of the translation's type code; escapePasses is how many times
 * a string value is escaped for XML (0: not at all; at most 16 apply). */
#pragma pack(push, 1)
typedef struct XGValueOptions {
  u16 formatFlags;
  u8 escapePasses;
} XGValueOptions;
#pragma pack(pop)

/* A new buffer of capacity size (at least 64), holding the document header
 * when header is TRUE; NULL when memory is short. */
KTRBAS_API SSUTF8Str* XGBufAlloc(u32 size, booln header);

/* Destroys the buffer. With keep TRUE the content's text is returned, to be
 * released with XGBufFreeContent; otherwise it is freed and NULL returned. */
KTRBAS_API astring* XGBufFree(SSUTF8Str* buffer, booln keep);

/* Frees a content handed out by XGBufFree; nothing for NULL. */
KTRBAS_API void XGBufFreeContent(astring* content);

/* Replaces the content by an empty one of size bytes (with the document
 * header when header is TRUE); the new text, or NULL when size is 0 or memory
 * is short. */
KTRBAS_API astring* XGBufReAllocContent(SSUTF8Str* buffer, u32 size, booln header);

/* Tags: start, empty element, end. attributes may be NULL. 271 without buffer
 * or name, else 0 (a buffer that cannot grow keeps its text unchanged). */
KTRBAS_API s32 XGBufCatBeginNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes);
KTRBAS_API s32 XGBufCatEmptyNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes);
KTRBAS_API s32 XGBufCatEndNode(SSUTF8Str* buffer, const astring* name);

/* The text of one typed value. 256 for no value (nothing appended). */
KTRBAS_API s32 XGBufCatNodeValue(SSUTF8Str* buffer, const void* value, u32 size, u8 type,
                                 const XGValueOptions* options);

/* A whole element: start tag, value text, end tag. */
KTRBAS_API s32 XGBufCatNode(SSUTF8Str* buffer, const astring* name, const SSUTF8Str* attributes,
                            const void* value, u32 size, u8 type, const XGValueOptions* options);

/* One attribute, name="value", appended to an attribute list. */
KTRBAS_API s32 XGBufCatAttribute(SSUTF8Str* list, const astring* name, const void* value, u32 size,
                                 u8 type, const XGValueOptions* options);

/* text with the five XML characters replaced by their entities, passes times
 * (at most 16), as a heap text released with free; NULL for no text, no size,
 * 0 passes or short memory. *size holds a capacity hint on entry and the
 * result's length on return. */
KTRBAS_API astring* XGEscapeXMLUTF8Str(const astring* text, u32* size, u32 passes);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_XMLBUF_H */

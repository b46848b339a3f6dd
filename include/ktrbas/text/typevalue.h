/* Type-value translation: typed binary values to UTF-8 text and back. */
#ifndef KTRBAS_TEXT_TYPEVALUE_H
#define KTRBAS_TEXT_TYPEVALUE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Type codes: the low byte of the type argument. */
#define XLT_TYPE_BOOLN 0u
#define XLT_TYPE_S8 1u
#define XLT_TYPE_S16 2u
#define XLT_TYPE_S32 3u
#define XLT_TYPE_S64 4u
#define XLT_TYPE_U8 5u
#define XLT_TYPE_U16 6u
#define XLT_TYPE_U32 7u
#define XLT_TYPE_U64 8u
#define XLT_TYPE_D64 9u
#define XLT_TYPE_LANGID 10u     /* u32 language ID as its locale name */
#define XLT_TYPE_TIME 11u       /* the system's 32-bit time value; to text only */
#define XLT_TYPE_BINARY 12u     /* bytes, as hex string, hex list or hex dump */
#define XLT_TYPE_ASTRING 13u    /* UTF-8 text, its size counting the NUL */
#define XLT_TYPE_USTRING 14u    /* UCS-2 text */
#define XLT_TYPE_IPV4 15u       /* u32 IPv4 address in network order */
#define XLT_TYPE_HEXBYTES 16u   /* up to 63 bytes as hex digits */

/* Format flags: the whole second byte of the type argument. */
#define XLT_FORMAT_BINARY 0x100u  /* binary digits; hex dump for XLT_TYPE_BINARY */
#define XLT_FORMAT_OCTAL 0x200u
#define XLT_FORMAT_DECIMAL 0x300u
#define XLT_FORMAT_HEX 0x400u     /* hexadecimal; hex list for XLT_TYPE_BINARY */

/* The typed value at value (valueSize bytes for the sized codes 12, 13 and 16)
 * as text. *textSize holds the capacity of text on entry and the text's length
 * plus 1 on return; with no text, or one too small, the needed size is stored
 * and 16 returned. */
KTRBAS_API s32 XLTTypeValueToUTF8(const void* value, u32 valueSize, astring* text, u32* textSize,
                                  u32 type);

/* The text as a typed value. *valueSize holds the capacity of value on entry
 * (value may be NULL with a size of 0 to ask for the size) and the value's
 * size on return. 290 and 291 report a number above or below its type. */
KTRBAS_API s32 XLTUTF8ToTypeValue(const astring* text, void* value, u32* valueSize, u32 type);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_TYPEVALUE_H */

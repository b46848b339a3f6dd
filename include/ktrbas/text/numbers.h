/* Number and value conversions: numbers, booleans, times and byte arrays to
 * text and back, for astrings and ustrings, and validating parsers. */
#ifndef KTRBAS_TEXT_NUMBERS_H
#define KTRBAS_TEXT_NUMBERS_H

#include <time.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Numbers to text. Signed64ToASCII and UnSigned64ToASCII need 21 bytes and
 * return buffer. DoubleToASCII formats "%.3f" and returns the characters
 * stored. The UCS2 forms take sizes in bytes, a NULL buffer asking for the
 * size; they return 0 or the conversion's status, -1 on failure. Doubles are
 * written and read with "." as the decimal point whatever the locale. */
KTRBAS_API astring* Signed64ToASCII(astring* buffer, s64 value);
KTRBAS_API astring* UnSigned64ToASCII(astring* buffer, u64 value);
KTRBAS_API s32 DoubleToASCII(astring* buffer, u32 size, d64 value);
KTRBAS_API s32 UCS2Signed32ToStr(s32 value, s32 radix, ustring* buffer, u32* size);
KTRBAS_API s32 UCS2UnSigned32ToStr(u32 value, s32 radix, ustring* buffer, u32* size);
KTRBAS_API s32 UCS2DoubleToStr(d64 value, s32 decimals, ustring* buffer, u32* size);

/* A time as the 24-character local-time text ("Thu Jan  1 00:00:00 1970"). */
KTRBAS_API s32 TimeToUTF8Str(const time_t* time, astring* buffer, u32 size);
KTRBAS_API s32 UCS2TimeToStr(const time_t* time, ustring* buffer, u32* size);

/* Byte arrays to text: a heap astring (freed with SMFreeMem or free) or NULL;
 * size holds the byte count on entry and the text's size on return. */
KTRBAS_API astring* BinaryToUTF8Hex(const u8* bytes, u32* size);
KTRBAS_API astring* BinaryToUTF8HexList(const u8* bytes, u32* size);

/* Text to numbers; 0 for what cannot be read. */
KTRBAS_API s64 ASCIIToSigned64(const astring* text);
KTRBAS_API u64 ASCIIToUnSigned64(const astring* text);
KTRBAS_API d64 ASCIIToDouble(const astring* text);
KTRBAS_API s32 UCS2ToSigned32(const ustring* text);
KTRBAS_API u32 UCS2ToUnSigned32(const ustring* text);
KTRBAS_API s64 UCS2ToSigned64(const ustring* text);
KTRBAS_API u64 UCS2ToUnSigned64(const ustring* text);
KTRBAS_API d64 UCS2ToDouble(const ustring* text);

/* "true" or "false" in any case; status 0, or 271 for anything else. */
KTRBAS_API booln ASCIIToBoolnV(const astring* text, u32* status);

/* Validating parsers. format: 0 or 0x300 decimal with an optional sign,
 * 0x200 octal digits, 0x400 hexadecimal digits with an optional 0x. status 0 when the text is a number of the format, 1
 * when the format is not offered for the type, 271 otherwise. */
KTRBAS_API s32 ASCIIToSigned32VT(const astring* text, u32 format, u32* status);
KTRBAS_API u32 ASCIIToUnSigned32VT(const astring* text, u32 format, u32* status);
KTRBAS_API s64 ASCIIToSigned64VT(const astring* text, u32 format, u32* status);
KTRBAS_API u64 ASCIIToUnSigned64VT(const astring* text, u32 format, u32* status);
KTRBAS_API d64 ASCIIToDoubleVT(const astring* text, u32 format, u32* status);

/* Text to byte arrays: a heap array (freed with SMFreeMem or free) or NULL;
 * size holds the text's size on entry and the byte count on return. */
KTRBAS_API u8* UTF8HexToBinary(const astring* text, u32* size);
KTRBAS_API u8* UTF8HexListToBinary(const astring* text, u32* size);

/* Validators: 0 when the text qualifies, 271 when it does not. */
KTRBAS_API s32 IsASCIIIntNum(const astring* text, u16 signAllowed);
KTRBAS_API s32 IsASCIIOctalNum(const astring* text);
KTRBAS_API s32 IsASCIIHexNum(const astring* text, u32 maxDigits);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_NUMBERS_H */

/* Unicode conversion and managed strings.
 *
 * Size convention of the converters: size is the capacity of buffer in bytes on
 * entry and the bytes used on return, terminator included (bytes for UCS-2
 * results too). Called with buffer NULL a converter only stores the size the
 * result needs. A buffer that is too small gives 16 and leaves size as it was. */
#ifndef KTRBAS_TEXT_UNICODE_H
#define KTRBAS_TEXT_UNICODE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* A managed, growable UTF-8 string. The buffer belongs to the record and moves
 * when the string grows. */
typedef struct __attribute__((packed)) SSUTF8Str {
  astring* pStr;  /* NUL-terminated text, or NULL */
  u32 capacity;   /* size of the buffer in bytes */
  u32 length;     /* bytes before the NUL */
} SSUTF8Str;

/* A managed, growable UCS-2 string. */
typedef struct __attribute__((packed)) SSUCS2Str {
  ustring* pStr;  /* zero-terminated text, or NULL */
  u32 capacity;   /* size of the buffer in bytes */
  u32 length;     /* code units before the zero unit */
} SSUCS2Str;

/* ---- Characters ---------------------------------------------------------- */

/* The UTF-8 form (1 to 6 bytes) of value. count: room in bytes on entry, the
 * form's length on success. bytes NULL: only count is set. 16 when the room is
 * too small (count untouched), 257 for values of 0x80000000 and above. */
KTRBAS_API s32 UCS4CharToUTF8Chars(astring* bytes, u32* count, u32 value);
/* Decodes the UTF-8 character at bytes into value; count receives the bytes it
 * took. Only well-formed UTF-8 is read: 257 for a byte that cannot start a
 * character, a NUL inside one, a following byte that is not 10xxxxxx, an
 * overlong form, an encoded surrogate (ED A0 80 to ED BF BF), a value above
 * 0x10FFFF and a five- or six-byte form; the string converters refuse the
 * same. */
KTRBAS_API s32 UTF8CharsToUCS4Char(u32* value, const astring* bytes, u32* count);
/* The UTF-16 form (1 or 2 units) of value; count in units as above. 257 above
 * 0x10FFFF. */
KTRBAS_API s32 UCS4CharToUTF16Chars(ustring* units, u32* count, u32 value);
/* Decodes one unit or a surrogate pair at units. A lone surrogate is stored as
 * it is and gives 257. */
KTRBAS_API s32 UTF16CharsToUCS4Char(u32* value, const ustring* units);

/* ---- Strings ------------------------------------------------------------- */

KTRBAS_API s32 UCS2StrToUTF8Str(astring* buffer, u32* size, const ustring* source);
KTRBAS_API s32 UTF8StrToUCS2Str(ustring* buffer, u32* size, const astring* source);

/* Conversions between ustrings and the multibyte encoding of the calling
 * thread's locale; -1 when the locale cannot convert the text. */
KTRBAS_API s32 UnicodeToASCII(astring* buffer, u32* size, const ustring* source);
KTRBAS_API s32 UnicodeToLocal(astring* buffer, u32* size, const ustring* source);
KTRBAS_API s32 ASCIIToUnicode(ustring* buffer, u32* size, const astring* source);
KTRBAS_API s32 LocalToUnicode(ustring* buffer, u32* size, const astring* source);

/* ---- Managed strings ----------------------------------------------------- */

/* size in bytes; returns the new text or NULL. */
KTRBAS_API astring* SSUTF8StrAlloc(SSUTF8Str* string, u32 size);
KTRBAS_API ustring* SSUCS2StrAlloc(SSUCS2Str* string, u32 size);
KTRBAS_API void SSUTF8StrFree(SSUTF8Str* string);
KTRBAS_API void SSUCS2StrFree(SSUCS2Str* string);

/* The appends return the text after the append (unchanged when nothing could
 * be appended), or NULL for a managed string without buffer. n = 0 appends the
 * whole source; an append never reads past the source's terminator. */
KTRBAS_API astring* SSUTF8StrNCatUTF8Str(SSUTF8Str* string, const astring* source, u32 n);
KTRBAS_API ustring* SSUCS2StrNCatUCS2Str(SSUCS2Str* string, const ustring* source, u32 n);
/* Append the converted form of the first n units (bytes) of source. */
KTRBAS_API astring* SSUTF8StrNCatUCS2Str(SSUTF8Str* string, const ustring* source, u32 n);
KTRBAS_API ustring* SSUCS2StrNCatUTF8Str(SSUCS2Str* string, const astring* source, u32 n);
KTRBAS_API ustring* SSUCS2StrCatSSUTF8Str(SSUCS2Str* string, const SSUTF8Str* source);

/* ---- Dumps and escapes --------------------------------------------------- */

/* Appends the hexadecimal dump of count bytes, 16 to a line of 81 characters;
 * 0, or -1 when the append failed. */
KTRBAS_API s32 BufToSSUTF8Str(SSUTF8Str* string, const u8* bytes, u32 count, u32 baseOffset);
/* The same dump appended to a UCS-2 string: 0, -1, or 272 without memory. */
KTRBAS_API s32 BufToSSUCS2Str(SSUCS2Str* string, const u8* bytes, u32 count, u32 baseOffset);
/* The dump as a heap astring (free with SMFreeMem); size: byte count on entry,
 * the dump's length plus 1 on return. */
KTRBAS_API astring* BinaryToUTF8HexDump(const u8* bytes, u32* size, u32 baseOffset);
/* The backslash-escaped astring form of a ustring (\t \n \r \\ \uXXXX). size,
 * when given, receives the size needed. */
KTRBAS_API s32 UCS2ToEscape(astring* buffer, u32* size, const ustring* source);

/* ---- UTF-8 utilities ----------------------------------------------------- */

/* Leading tabs, line feeds, carriage returns and blanks become NULs; returns
 * the first other byte. */
KTRBAS_API astring* UTF8ltrim(astring* string);
/* Trailing tabs, line feeds, carriage returns and blanks become NULs. */
KTRBAS_API astring* UTF8rtrim(astring* string);
/* At most n bytes compared with ASCII letters folded to lower case. */
KTRBAS_API s32 UTF8Strnicmp(const astring* a, const astring* b, u32 n);
/* First case-insensitive occurrence of needle in haystack, or NULL. */
KTRBAS_API astring* UTF8Strstri(const astring* haystack, const astring* needle);
KTRBAS_API void UTF8StrReplaceChar(astring* string, astring from, astring to);
/* Heap copies (free with SMFreeMem); size, when given, receives length + 1. */
KTRBAS_API astring* UTF8Strdupn(const astring* string, u32* size);
KTRBAS_API astring* UTF8Strdup(const astring* string);
KTRBAS_API u32 UCS2Strlen(const ustring* string);

/* ---- UCS-2 string functions ---------------------------------------------- */

KTRBAS_API u32 UCS2Strcmp(const ustring* a, const ustring* b);
KTRBAS_API ustring* UCS2Strrev(ustring* s);
KTRBAS_API ustring* UCS2Strset(ustring* s, ustring c);
KTRBAS_API void UCS2Strnset(ustring* s, ustring c, u32 n);
/* Tokenizes with the library-wide position of Uni_strtok. */
KTRBAS_API ustring* UCS2Strtok_s(ustring* s, const ustring* delim);
KTRBAS_API u32 UCS2Strspn(const ustring* s, const ustring* set);
KTRBAS_API u32 UCS2Strcspn(const ustring* s, const ustring* set);
KTRBAS_API ustring* UCS2Strchr(const ustring* s, ustring c);
KTRBAS_API ustring* UCS2Strstr(const ustring* s, const ustring* t);
KTRBAS_API void UCS2Strncpy(ustring* dst, const ustring* src, u32 n);
KTRBAS_API void UCS2Strncat(ustring* dst, const ustring* src, u32 n);
KTRBAS_API void UCS2Strcat(ustring* dst, const ustring* src);
KTRBAS_API void UCS2Strcpy(ustring* dst, const ustring* src);

/* Bounded forms: capacity is the destination's room in code units, and no
 * unit is written at or past it. A copy that does not fit leaves the
 * destination as the empty text (when capacity allows a terminator); an append
 * that does not fit leaves it unchanged; the set functions stop at capacity. */
KTRBAS_API ustring* UCS2Strset_s(ustring* s, u32 capacity, ustring c);
KTRBAS_API void UCS2Strnset_s(ustring* s, u32 capacity, ustring c, u32 n);
KTRBAS_API void UCS2Strncpy_s(ustring* dst, u32 capacity, const ustring* src, u32 n);
KTRBAS_API void UCS2Strncat_s(ustring* dst, u32 capacity, const ustring* src, u32 n);
KTRBAS_API void UCS2Strcat_s(ustring* dst, u32 capacity, const ustring* src);
KTRBAS_API void UCS2Strcpy_s(ustring* dst, u32 capacity, const ustring* src);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_UNICODE_H */

/* UCS-2 string functions and bounded string functions. */
#ifndef KTRBAS_TEXT_WIDE_STRING_H
#define KTRBAS_TEXT_WIDE_STRING_H

#include <stdio.h>
#include <time.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* ---- UCS-2 strings --------------------------------------------------------
 * The standard string functions redone for ustrings. Lengths and counts are in
 * 16-bit units. These check no arguments: the caller passes valid strings and
 * enough room. */

/* Units before the terminator. */
KTRBAS_API u32 Uni_strlen(const ustring* s);
/* Copies src with its terminator. */
KTRBAS_API void Uni_strcpy(ustring* dst, const ustring* src);
/* Copies src up to and including its terminator, at most n units; the rest of
 * dst is not padded. */
KTRBAS_API void Uni_strncpy(ustring* dst, const ustring* src, u32 n);
/* Appends src with its terminator. */
KTRBAS_API void Uni_strcat(ustring* dst, const ustring* src);
/* Appends at most n units of src, stopping after its terminator; adds a
 * terminator when n units were copied without meeting it. */
KTRBAS_API void Uni_strncat(ustring* dst, const ustring* src, u32 n);
/* 0 when equal, else the first difference a[i] - b[i] modulo 65536. */
KTRBAS_API u32 Uni_strcmp(const ustring* a, const ustring* b);
/* As Uni_strcmp over exactly n units, terminators included. */
KTRBAS_API u32 Uni_memcmp(const ustring* a, const ustring* b, u32 n);
/* Compares at most n units, folding only 'a' to 'z' to upper case; the signed
 * difference of the folded units where they differ, 0 when equal or n < 1. */
KTRBAS_API s32 Uni_strncasecmp(const ustring* a, const ustring* b, s32 n);
/* The first unit equal to c (the terminator for c = 0), or NULL. */
KTRBAS_API ustring* Uni_strchr(const ustring* s, ustring c);
/* The first occurrence of t in s (s itself for an empty t), or NULL. */
KTRBAS_API ustring* Uni_strstr(const ustring* s, const ustring* t);
/* Length of the leading run of s made only of units of set. */
KTRBAS_API u32 Uni_strspn(const ustring* s, const ustring* set);
/* Index of the first unit of s found in set, else the length of s. */
KTRBAS_API u32 Uni_strcspn(const ustring* s, const ustring* set);
/* The first unit of s found in set, or NULL. */
KTRBAS_API ustring* Uni_strpbrk(const ustring* s, const ustring* set);
/* Tokenizer with one process-wide saved position, ___Uni_strtok: not for use
 * by two threads, nor by two interleaved tokenizations, at once. */
KTRBAS_API ustring* Uni_strtok(ustring* s, const ustring* delim);
KTRBAS_API extern ustring* ___Uni_strtok;
/* Sets every unit before the terminator to c; returns s. */
KTRBAS_API ustring* Uni_strset(ustring* s, ustring c);
/* Sets exactly n units from the start to c, terminator or not. */
KTRBAS_API void Uni_strnset(ustring* s, ustring c, u32 n);
/* Reverses the units before the terminator in place; returns s. */
KTRBAS_API ustring* Uni_strrev(ustring* s);

/* ---- Bounded functions ----------------------------------------------------
 * size is the capacity of the destination in characters of its kind (bytes,
 * or wchar_t for the wcs functions). Results: 0 success, 22 invalid argument,
 * 34 destination too small, 12 out of memory, -1 the underlying call failed;
 * sprintf_s and _snprintf_s return counts. On a failed check nothing is
 * written to the destination. */

KTRBAS_API s32 strcpy_s(astring* dst, size_t size, const astring* src);
KTRBAS_API s32 wcscpy_s(wchar_t* dst, size_t size, const wchar_t* src);
KTRBAS_API s32 strcat_s(astring* dst, size_t size, const astring* src);
KTRBAS_API s32 wcscat_s(wchar_t* dst, size_t size, const wchar_t* src);
/* Appends at most n characters and a terminator; needs size >= n + strlen(dst) + 1. */
KTRBAS_API s32 strncat_s(astring* dst, size_t size, const astring* src, size_t n);
/* strncpy(dst, src, n), which always writes n characters: 34 when n > size. */
KTRBAS_API s32 strncpy_s(astring* dst, size_t size, const astring* src, size_t n);
KTRBAS_API s32 wcsncpy_s(wchar_t* dst, size_t size, const wchar_t* src, size_t n);
/* wcsncat(dst, src, n): 34 when what it appends and its terminator do not fit. */
KTRBAS_API s32 wcsncat_s(wchar_t* dst, size_t size, const wchar_t* src, size_t n);
/* Sets every wide character before the terminator to c; 22 when s has no
 * terminator within size. */
KTRBAS_API s32 _wcsset_s(wchar_t* s, size_t size, wchar_t c);
/* Sets n wide characters to c: 34 when n > size. */
KTRBAS_API s32 _wcsnset_s(wchar_t* s, size_t size, wchar_t c, size_t n);

/* The length of the formatted text when it fits (length < size); otherwise dst
 * becomes empty and the result is -1. -1 for a NULL dst or format or size 0. */
KTRBAS_API s32 sprintf_s(astring* dst, size_t size, const astring* format, ...);
/* vsnprintf(dst, count, ...): the full length of the text. -1 for a NULL dst
 * or format, size 0, or when the count would let it write past size. */
KTRBAS_API s32 _snprintf_s(astring* dst, size_t size, size_t count, const astring* format, ...);

/* The value as text by radix: 2 binary without leading zeros (0 gives the
 * empty text), 8 octal, 16 lower-case hexadecimal, any other decimal. */
KTRBAS_API s32 _ltoa_s(s32 value, astring* dst, size_t size, s32 radix);
KTRBAS_API s32 _ultoa_s(u32 value, astring* dst, size_t size, s32 radix);

/* The variable's length + 1 in needed (0 when it is not set) and its value in
 * dst; size 0 with a NULL dst asks for the size only. */
KTRBAS_API s32 getenv_s(size_t* needed, astring* dst, size_t size, const astring* name);
/* A heap copy of the variable in out (freed by the caller with free or
 * SMFreeMem) and its size in length; 22 when it is not set. */
KTRBAS_API s32 _dupenv_s(astring** out, size_t* length, const astring* name);

/* fopen: 0, or the system error number of the failed open. */
KTRBAS_API s32 fopen_s(FILE** out, const astring* path, const astring* mode);
/* open(path, flags); a file it creates gets mode 0666 less the umask, as with
 * fopen. 0, or the system error number of the failed open. */
KTRBAS_API s32 _sopen_s(s32* out, const astring* path, s32 flags);
/* tmpnam into dst: 34 when the name does not fit, -1 when none can be made. */
KTRBAS_API s32 tmpnam_s(astring* dst, size_t size);

/* Seconds west of UTC of the local time zone. */
KTRBAS_API s32 _get_timezone(s32* out);
KTRBAS_API s32 localtime_s(struct tm* out, const time_t* time);
/* asctime_r into dst (at least 26 characters); dst is emptied first. */
KTRBAS_API s32 asctime_s(astring* dst, size_t size, const struct tm* tm);
/* ctime_r into dst (at least 26 characters); dst is emptied first. */
KTRBAS_API s32 ctime_s(astring* dst, size_t size, const time_t* time);

/* strtok_r and wcstok with the caller's context; NULL when delim or context is
 * NULL, or when s is NULL and there is nothing to continue from. */
KTRBAS_API astring* strtok_s(astring* s, const astring* delim, astring** context);
KTRBAS_API wchar_t* wcstok_s(wchar_t* s, const wchar_t* delim, wchar_t** context);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_WIDE_STRING_H */

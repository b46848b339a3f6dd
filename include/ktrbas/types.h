/* Shared types and status values of libktrbas. Usable from C99 and C++. */
#ifndef KTRBAS_TYPES_H
#define KTRBAS_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KTRBAS_EXTERN_C_BEGIN extern "C" {
#define KTRBAS_EXTERN_C_END }
#else
#define KTRBAS_EXTERN_C_BEGIN
#define KTRBAS_EXTERN_C_END
#endif

/* Marks a function or variable of the exported interface. */
#define KTRBAS_API __attribute__((visibility("default")))

typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t s16;
typedef uint16_t u16;
typedef int32_t s32;
typedef uint32_t u32;
typedef int64_t s64;
typedef uint64_t u64;
typedef double d64;

/* A 16-bit boolean: functions that test a booln argument test for exactly TRUE. */
typedef u16 booln;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A NUL-terminated byte string, UTF-8 by convention. */
typedef char astring;
/* A NUL-terminated string of 16-bit UCS-2 code units in host order. */
typedef u16 ustring;

/* Status values: an s32, 0 for success. */
#define KTR_SUCCESS 0
#define KTR_FAILED (-1)
#define KTR_NOT_SUPPORTED 1
#define KTR_INVALID_PARAMETER 2
#define KTR_TIMED_OUT 3
#define KTR_NOT_PRESENT 7
#define KTR_LOCK_FAILED 8
#define KTR_DATA_ERROR 9
#define KTR_RANGE_ACCESS_FAILED 12
#define KTR_SHORT_READ 15
#define KTR_BUFFER_TOO_SMALL 16
#define KTR_SEEK_FAILED 17
#define KTR_NO_REQUEST_BUFFER 19
#define KTR_WRITE_FAILED 19
#define KTR_NOT_FOUND 256
#define KTR_WRONG_KIND 257
#define KTR_DUPLICATE 258
#define KTR_CANNOT_OPEN_FOR_READ 260
#define KTR_INI_BAD_SECTION 261
#define KTR_INI_SECTION_NOT_FOUND 262
#define KTR_INI_KEY_NOT_FOUND 263
#define KTR_INI_TYPE_MISMATCH 264
#define KTR_ACCESS_DENIED 270
#define KTR_BAD_ARGUMENT 271
#define KTR_OUT_OF_MEMORY 272
#define KTR_BIOS_WINDOW_UNREADABLE 273
#define KTR_ABOVE_RANGE 290
#define KTR_BELOW_RANGE 291

#endif /* KTRBAS_TYPES_H */

/* System services: shutdown, the system log, a key test and in-place string
 * routines. */
#ifndef KTRBAS_SUPPORT_SYSSERVICES_H
#define KTRBAS_SUPPORT_SYSSERVICES_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Log types of OSAppendToSysLog; any other value logs as information. */
#define OS_SYSLOG_TYPE_ERROR 1
#define OS_SYSLOG_TYPE_WARNING 2
#define OS_SYSLOG_TYPE_INFORMATION 4

/* The longest line OSAppendToSysLog writes; a longer one is cut. */
#define OS_SYSLOG_LINE_MAX 2047

/* Restarts (reboot exactly TRUE) or powers off the machine. TRUE when the
 * request was handed to the system. The first argument is not used. */
KTRBAS_API booln OSShutdown(u32 ignored, booln reboot);
KTRBAS_API booln SMOSShutdown(u32 ignored, booln reboot);

/* -1 when the suite's installation turns the system log off, else 0. */
KTRBAS_API s32 OSLogEnabled(void);

/* Writes "<pid> <eventID> - <category name>  <message>" to the system log
 * (daemon facility) with source as the identity; carriage returns become
 * blanks. 0 written or logging is off; -1 an unknown category; 272 no memory;
 * a conversion error otherwise. */
KTRBAS_API s32 OSAppendToSysLog(u16 logType, u16 category, u32 eventID, const astring* source,
                                const astring* message);
/* The same; the two last arguments are accepted and not used. */
KTRBAS_API s32 SMAppendToOSSysLog(u16 logType, u16 category, u32 eventID, const astring* source,
                                  const astring* message, const void* unusedData, u32 unusedDataSize);

/* 1 when standard input has data to read at once, else 0. */
KTRBAS_API u32 OSkbhit(void);
KTRBAS_API u32 SMkbhit(void);

/* In-place case conversion in the process's character classification, and
 * byte reversal; each returns text (NULL for NULL). */
KTRBAS_API astring* strlwr(astring* text);
KTRBAS_API astring* strupr(astring* text);
KTRBAS_API astring* strrev(astring* text);
/* value in binary digits without leading zeros (0 gives the empty text) into
 * a buffer of at least 33 bytes; the number of digits. */
KTRBAS_API s32 dec2bin(astring* buffer, u32 value);
/* value in radix 2, 8 or 16 (as an unsigned 32-bit pattern) or, for 10 and
 * any other radix, signed decimal, into a buffer of at least 33 bytes; the
 * number of characters written. */
KTRBAS_API s32 ltoa(s32 value, astring* buffer, s32 radix);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_SYSSERVICES_H */

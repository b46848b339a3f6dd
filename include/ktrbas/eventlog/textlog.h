/* Text event logs: a UCS-2 (UTF-16 little-endian) file, a 256-byte header
 * block and then one block of labelled lines per event; and the entry points
 * that log an event to, or clear, every selected log. */
#ifndef KTRBAS_EVENTLOG_TEXTLOG_H
#define KTRBAS_EVENTLOG_TEXTLOG_H

#include <stdio.h>
#include <time.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The header: byte-order mark and five lines, 128 units, no zero unit. */
#define KTR_TEXT_LOG_HEADER_UNITS 128
KTRBAS_API extern const ustring uniTXTFileHdr[KTR_TEXT_LOG_HEADER_UNITS];

/* Labels of the record's lines. */
KTRBAS_API extern const ustring uniEventID_en_US[];
KTRBAS_API extern const ustring uniSource_en_US[];
KTRBAS_API extern const ustring uniCategory_en_US[];
KTRBAS_API extern const ustring uniDateTime_en_US[];
KTRBAS_API extern const ustring uniComputer_en_US[];
KTRBAS_API extern const ustring uniDesc_en_US[];
KTRBAS_API extern const ustring uniData_en_US[];

/* Type labels: 0, 1, 2, 4, 8 and 16. */
KTRBAS_API extern const ustring uniTypeSuccess_en_US[];
KTRBAS_API extern const ustring uniTypeError_en_US[];
KTRBAS_API extern const ustring uniTypeWarning_en_US[];
KTRBAS_API extern const ustring uniTypeInformation_en_US[];
KTRBAS_API extern const ustring uniTypeAuditSucc_en_US[];
KTRBAS_API extern const ustring uniTypeAuditFail_en_US[];

/* Single units, each followed by a zero unit. */
KTRBAS_API extern const ustring uniCR[];
KTRBAS_API extern const ustring uniLF[];
KTRBAS_API extern const ustring uniTab[];
KTRBAS_API extern const ustring uniWhiteSpace[];
KTRBAS_API extern const astring utf8WhiteSpace[];

/* Record texts. */
KTRBAS_API extern const astring utf8LogCleared_en_US[];
KTRBAS_API extern const astring utf8LogCleared_enh_en_US[];
KTRBAS_API extern const astring utf8LogBackupCreated_en_US[];
KTRBAS_API extern const ustring uniLogCleared_en_US[];
KTRBAS_API extern const ustring uniLogBackupCreated_en_US[];

/* Appends one record to the text log at path, rotating the log first when it
 * would reach maxSize. Statuses: 0; 2 no path or source, data inconsistent
 * with its size or above 32768 bytes, an empty source or description, an
 * unknown type; 16 a source or description above 1023 UCS-2 units; 19 a
 * write failed; 257 text that is not UTF-8; 271 no description; 272 no
 * memory or no file lock; -1 an unknown category, the log could not be
 * opened, a piece of the record could not be made. */
KTRBAS_API s32 AppendToUNITXTLog(const astring* path, u16 type, u16 category, u32 eventID, const astring* source,
                                 const astring* description, const u8* data, u32 dataSize, u32 maxSize);
/* Delete the text log and start it again with a record telling of the
 * clear: the append's status, or the deletion's (-1 also for a missing log). */
KTRBAS_API s32 ClearUNITXTLog(const astring* path, u16 category, const astring* source);
KTRBAS_API s32 ClearUNITXTLogEnh(const astring* path, u16 category, const astring* source);

/* Record the event in every selected log (bits 2, 4 and 8): 0; 2 no
 * selection; the XML log's status, or the text log's when only that failed. */
KTRBAS_API s32 AppendToSMLog(u8 selection, u16 type, u16 category, u32 eventID, const astring* source,
                             const astring* description, const u8* data, u32 dataSize);
/* Clear the selected logs: 0; 1 the system log was selected; 2 no selection;
 * the first failure. */
KTRBAS_API s32 ClearSMLog(u8 selection, u16 category, const astring* source);
KTRBAS_API s32 ClearSMLogEnh(u8 selection, u16 category, const astring* source);

/* Writers of record pieces: 0; 2 a count of 0 or a missing argument; 19 a
 * write failed; -1 a conversion failed. */
KTRBAS_API s32 UniAppendHdr(FILE* stream);
KTRBAS_API s32 UniAppendTab(FILE* stream, u32 count);
KTRBAS_API s32 UniAppendWhiteSpace(FILE* stream, u32 count);
KTRBAS_API s32 UniAppendCRLF(FILE* stream, u32 count);
KTRBAS_API s32 UniAppendUStr(FILE* stream, const ustring* text);
KTRBAS_API s32 UniAppendUnSigned32Int(FILE* stream, u32 value);
KTRBAS_API s32 UniAppendDateTime(FILE* stream, const time_t* time);
KTRBAS_API s32 UniAppendHostName(FILE* stream);
KTRBAS_API s32 UniAppendBufferDump(FILE* stream, void* reserved, const u8* data, u32 size);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_TEXTLOG_H */

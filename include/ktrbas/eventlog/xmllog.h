/* XML event log: one UTF-8 document, the header, "<EventLog>", one LogEntry
 * element per event (oldest first) and "</EventLog>", without line breaks.
 * Every append leaves the document well-formed: each text value is escaped,
 * and the entry is written over the closing tag together with a new one. */
#ifndef KTRBAS_EVENTLOG_XMLLOG_H
#define KTRBAS_EVENTLOG_XMLLOG_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Limits of the entry's texts, in bytes. */
#define KTR_XML_LOG_TEXT_MAX 511
#define KTR_XML_LOG_DESCRIPTION_MAX 8191

/* The document's frame: the header (38 bytes), the start tag and the
 * closing tag. */
KTRBAS_API extern const astring xmlLogFileHdr[];
KTRBAS_API extern const astring xmlLogBeginTag[];
KTRBAS_API extern const astring xmlLogEndTag[];

/* The description of the backup entry when the event carries an enhanced
 * message ID, and the help links of the clear and backup entries. */
KTRBAS_API extern const astring utf8LogBackupCreated_enh_en_US[];
KTRBAS_API extern const astring logClearHintURL[];
KTRBAS_API extern const astring logBackupHintURL[];

/* Appends one entry to the XML log at path, rotating the log first when it
 * would reach maxSize. userInfo, source and link may be NULL; data (at most
 * 32768 bytes) may be NULL with a size of 0. Statuses: 0; 2 a missing or bad
 * argument (also text that is not UTF-8 or holds characters XML cannot
 * carry); 19 a write failed; 257 the file holds no closing tag; 272 no
 * memory or no file lock; -1 an unknown category, data with a size of 0, the
 * file could not be opened; the host name's, the XML buffer's or the lock's
 * status. */
KTRBAS_API s32 AppendToXMLLog(const astring* path, u16 type, u16 category, u32 eventID, const astring* userInfo,
                              const astring* source, const astring* description, const astring* link,
                              const u8* data, u32 dataSize, u32 maxSize);

/* Delete the XML log and start it again with an entry telling of the clear
 * (the enhanced form carries message ID LOG326): the append's status, or the
 * deletion's (-1 also for a missing log). */
KTRBAS_API s32 ClearXMLLog(const astring* path, u16 category, const astring* userInfo, const astring* source);
KTRBAS_API s32 ClearXMLLogEnh(const astring* path, u16 category, const astring* userInfo, const astring* source);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_XMLLOG_H */

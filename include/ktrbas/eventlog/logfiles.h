/* Log files: paths, size limits, backup, clear.
 *
 * The event log is kept in two files side by side, a UCS-2 text log
 * (ktsys32.log) and an XML log (ktsys32.xml), in the "log" folder of the
 * instrumentation's log path. Each has one backup, its name with the last
 * character replaced by "_", which a rotation replaces. */
#ifndef KTRBAS_EVENTLOG_LOGFILES_H
#define KTRBAS_EVENTLOG_LOGFILES_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Event types. */
#define KTR_LOG_TYPE_NONE 0
#define KTR_LOG_TYPE_ERROR 1
#define KTR_LOG_TYPE_WARNING 2
#define KTR_LOG_TYPE_INFORMATION 4
#define KTR_LOG_TYPE_AUDIT_SUCCESS 8
#define KTR_LOG_TYPE_AUDIT_FAILURE 16

/* Event categories (1 to 6). */
#define KTR_LOG_CATEGORY_DATA_ENGINE 1
#define KTR_LOG_CATEGORY_INSTRUMENTATION 2
#define KTR_LOG_CATEGORY_STORAGE 3
#define KTR_LOG_CATEGORY_VXA_CONNECTIONS 4
#define KTR_LOG_CATEGORY_MANAGED_NODE 5
#define KTR_LOG_CATEGORY_SOFTWARE_VERSION 6

/* Log selection bits; other bits have no effect, 0 is invalid. */
#define KTR_LOG_SELECT_SYSLOG 2
#define KTR_LOG_SELECT_TEXT 4
#define KTR_LOG_SELECT_XML 8

/* The most data bytes an event carries. */
#define KTR_LOG_DATA_MAX 32768

/* The bounds of every log's maximum size, in bytes. The minimum is 128 KiB
 * instead of 1 MiB on VMware ESX. */
KTRBAS_API extern u32 gSMLogMaxSizeMin;
KTRBAS_API extern u32 gSMLogMaxSizeMax;

/* The per-file maximum sizes: a red-black tree ordered by the file's path,
 * guarded by an unnamed mutex. */
KTRBAS_API extern RedBlackTreeNode* pEventFileLogSizeRBTree;
KTRBAS_API extern void* pEventFileLogSizeRBTLock;
KTRBAS_API extern booln bGOSFileLogMaxSizeRBTInit;
KTRBAS_API extern booln bGOSFileLogMaxSizeRBTInitStatus;

KTRBAS_API booln OSFileLogMaxSizeRBTAttach(void);
KTRBAS_API void OSFileLogMaxSizeRBTDetach(void);
/* The table's callbacks: compare a path (the key) with an entry, for finding
 * and for inserting; free an entry. */
KTRBAS_API s32 EvtLogMaxSizeNodeFindRBTWalk(const void* path, const void* entry);
KTRBAS_API s32 EvtLogMaxSizeNodeInsertRBTWalk(const void* path, const void* entry);
KTRBAS_API s32 EventFileLogSizeRBTNodeWalkRemove(void* context, void* entry);

/* Enters or changes the maximum size of the log at path (at most 255 bytes):
 * 0; 271 for no path or a size outside gSMLogMaxSizeMin..gSMLogMaxSizeMax;
 * 272 no memory; -1 the table refused the entry. lock exactly TRUE takes the
 * table's mutex; otherwise the caller holds it. */
KTRBAS_API s32 SetSMLogMaxSize(const astring* path, u32 maxSize, booln lock);
/* The maximum size of the log at path; a path without one is entered with
 * the minimum. 0; 271 for no path; -1 when the table is not attached. */
KTRBAS_API s32 GetSMLogMaxSize(const astring* path, u32* maxSize);

/* The path of the text log (bit 4) or the XML log (bit 8; with both bits the
 * XML log's) into buffer: 0; 2 no bit; 1 the system log (bit 2), which has no
 * file; 16 a size below 256 (*size becomes 256); the install-path lookup's
 * status. */
KTRBAS_API s32 GetSMLogPathFileName(u8 selection, astring* buffer, u32* size);
/* The backup path of the selected log, with the statuses above and below. */
KTRBAS_API s32 GetBackupSMLogPathFileName(u8 selection, astring* buffer, u32* size);
/* The backup path of any log path: 0; 271 a path shorter than 2 bytes; 16
 * too small (*size the size needed). */
KTRBAS_API s32 GetBackupXMLLogPathFileName(const astring* path, astring* buffer, u32* size);

/* Rotates the log when adding toAdd bytes would bring it to maxSize or
 * beyond; *rotated tells whether it was rotated. */
KTRBAS_API void CheckBackupLogFile(const astring* path, u32 maxSize, u32 toAdd, booln* rotated);
/* Rotates the log now, under its file lock: 0; -1 the rename failed; 272;
 * the backup name's or the lock's status. */
KTRBAS_API s32 BackupLogFile(const astring* path);
/* Removes the log under its file lock: 0; -1 it could not be removed (also
 * when it does not exist); 272; the lock's status. */
KTRBAS_API s32 DeleteLogFile(const astring* path);
/* Makes the folder that holds path (one level, rwxr-xr-x): 0; -1 it could
 * not be made or its name is 256 bytes or longer; 272 no memory. */
KTRBAS_API s32 CreateLogDir(const astring* path);

/* The name of a category, or NULL for a value other than 1 to 6. */
KTRBAS_API const astring* GetCategoryUTF8StrFromCatID(u16 category);

/* Kept for callers: returns 0 and changes nothing. */
KTRBAS_API s32 ForceXMLLogExists(const astring* path, u32 flag, const astring* userInfo,
                                 const astring* source);

/* The default source and user, UTF-8 and UCS-2. */
KTRBAS_API extern const astring UTF8defaultSource_en_US[];
KTRBAS_API extern const ustring defaultSource_en_US[];
KTRBAS_API extern const astring UTF8defaultUserInfo_en_US[];
KTRBAS_API extern const ustring defaultUserInfo_en_US[];

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_LOGFILES_H */

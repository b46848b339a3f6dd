/* Log files: paths, size limits, backup, clear. */
#ifndef KTRBAS_EVENTLOG_LOGFILES_H
#define KTRBAS_EVENTLOG_LOGFILES_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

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

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_LOGFILES_H */

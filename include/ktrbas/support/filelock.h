/* File locks: shared (reader) or exclusive (writer) access to a file by name,
 * across processes and between the threads of one process. The lock lives in
 * a lock file in the IPC directory; the protected file is never opened. */
#ifndef KTRBAS_SUPPORT_FILELOCK_H
#define KTRBAS_SUPPORT_FILELOCK_H

#include <ktrbas/types.h>
#include <ktrbas/tree.h>

KTRBAS_EXTERN_C_BEGIN

/* Lock modes. */
#define OS_FILE_LOCK_SHARED 1u
#define OS_FILE_LOCK_EXCLUSIVE 2u

/* The lock table of the process: every lock record, ordered by lock name; the
 * unnamed mutex guarding it; the record of the last lookup. */
KTRBAS_API extern RedBlackTreeNode* g_pLXFileLockRBTRootNode;
KTRBAS_API extern void* g_pLXFileLockRBTLock;
KTRBAS_API extern void* g_pLXFLICached;

/* The handle of name, the same one for the same name throughout the process;
 * NULL for a NULL name or on failure. */
KTRBAS_API void* SUPTMiscFileLockCreate(const astring* name);
/* Take the lock (mode 1 shared, 2 exclusive), waiting without limit when wait
 * is TRUE and trying once otherwise: the result of OSFileLockAcquire, or 271
 * for a NULL handle. */
KTRBAS_API s32 SUPTMiscFileLock(void* handle, u32 mode, booln wait);
KTRBAS_API void SUPTMiscFileUnLock(void* handle);
/* Records stay in the table until the layer detaches: no effect. */
KTRBAS_API void SUPTMiscFileLockDestroy(void* handle);

KTRBAS_API void* OSFileLockCreate(const astring* name);
/* 0 held, 3 timed out, -1 failed, 270 the lock file may not be opened, 271 a
 * NULL handle, another kind or a mode other than 1 or 2. */
KTRBAS_API s32 OSFileLockAcquire(void* handle, u32 mode, u32 timeout);
/* 0, or 271 for a NULL handle or another kind. */
KTRBAS_API s32 OSFileLockRelease(void* handle);
KTRBAS_API void OSFileLockDestroy(void* handle);

/* The lock table: 0, or -1 when its mutex cannot be made. */
KTRBAS_API s32 OSFileLockSuptAttach(void);
KTRBAS_API void OSFileLockSuptDetach(void);

/* The steps below. */
KTRBAS_API void* OSFileLockInfoGet(const astring* name);
KTRBAS_API void* OSFileLockInfoCreate(const astring* name);
KTRBAS_API void OSFileLockInfoDestroy(void* record);
/* Give the lock file the protected file's read and write bits (0644 for a
 * missing protected file): 0, -1 when the lock file cannot be examined or
 * changed, 271 for a NULL record or another kind. */
KTRBAS_API s32 OSFileLockCheckFilePerm(void* record);
KTRBAS_API s32 OSFileLockGlobalLockAcquire(void* record, u32 mode, u32 timeout);
/* 0; 2 when nothing is held; -1 when the unlock failed (the file is closed
 * either way); 271 for a NULL record or another kind. */
KTRBAS_API s32 OSFileLockGlobalLockRelease(void* record);
/* The table's comparison: name against the record's lock name, byte-wise. */
KTRBAS_API s32 OSFileLockRBTWalk(const void* name, const void* record);
/* The table's delete callback: destroys the record. */
KTRBAS_API s32 OSFileLockRBTNotifyDel(void* context, void* record);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_FILELOCK_H */

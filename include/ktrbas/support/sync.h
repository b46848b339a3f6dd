/* Named synchronization objects: sync info records, derived names, the IPC
 * directory, the permission word, and unnamed and named mutexes. */
#ifndef KTRBAS_SUPPORT_SYNC_H
#define KTRBAS_SUPPORT_SYNC_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Kinds of synchronization handle: the first field of every handle. */
#define OS_SYNC_KIND_MUTEX 1
#define OS_SYNC_KIND_SEMAPHORE 2
#define OS_SYNC_KIND_SHARED_MEMORY 3
#define OS_SYNC_KIND_EVENT 4
#define OS_SYNC_KIND_RW_LOCK 5
#define OS_SYNC_KIND_FILE_LOCK 6

/* The longest derived name, its terminating zero included. */
#define OS_SYNC_DERIVED_NAME_MAX 256

/* Permission words: the default (mode 0664) and owner only (mode 0600). Any
 * other word gives owner, group and others one byte each (bits 24-31, 16-23,
 * 8-15): 1 grants read, write and execute, otherwise 4 read, 2 write and 8
 * execute, so 0x06040400 gives mode 0644. */
#define OS_SYNC_PERMISSION_DEFAULT 0xFFFFFFFFu
#define OS_SYNC_PERMISSION_OWNER_ONLY 0u

/* Timeout that waits without limit, in milliseconds. */
#define OS_SYNC_WAIT_FOREVER 0xFFFFFFFFu

/* The common header of every synchronization handle: one heap block that
 * starts with its kind; the derived name (or NULL for an unnamed object) is
 * stored in the same block right behind the kind's own fields. */
typedef struct OSSyncInfo {
  u32 kind;
  astring* pName;
} __attribute__((packed)) OSSyncInfo;

/* The IPC directory, the key registry and the registry's lock name; set by
 * SUPTIPCAttach, freed by SUPTIPCDetach, NULL while detached. */
KTRBAS_API extern astring* p_gIPCPathName;
KTRBAS_API extern astring* p_gIPCINIPathFileName;
KTRBAS_API extern astring* p_gIPCINISemLockName;

/* IPC directory. */
KTRBAS_API booln OSSyncInfoAttach(void);
KTRBAS_API void OSSyncInfoDetach(void);
KTRBAS_API booln SUPTIPCAttach(void);
KTRBAS_API booln SUPTIPCDetach(void);

/* A new record of recordSize bytes (header and the kind's fields) and the
 * derived name of name, or NULL. A NULL name makes an unnamed record. */
KTRBAS_API void* OSSyncInfoAlloc(const astring* name, u32 recordSize, u32 kind);

/* The 32 upper-case hexadecimal digits of the MD5 digest of text and its
 * terminating zero: 0; 16 when *sizeInOut is 32 or less (set to 33); 271 for
 * a NULL argument. */
KTRBAS_API s32 SUPTMiscGetUTF8MD5KeyFromStr(const astring* text, astring* buffer, u32* sizeInOut);

/* Mutexes. A NULL name makes an unnamed, process-local mutex. */
KTRBAS_API void* OSMutexCreate(const astring* name, u32 permissionWord);
KTRBAS_API void* OSMutexOpen(const astring* name);
/* 0 locked, 3 timed out, -1 failed, 271 NULL handle, 257 not a mutex. */
KTRBAS_API s32 OSMutexLock(void* handle, u32 timeout);
KTRBAS_API s32 OSMutexUnLock(void* handle);
KTRBAS_API void OSMutexDestroy(void* handle);

/* Building blocks: the process-local mutex. */
KTRBAS_API void* CreateLocalMutex(void);
KTRBAS_API s32 WaitForLocalMutex(void* local, u32 timeout);
KTRBAS_API s32 ReleaseLocalMutex(void* local);
KTRBAS_API void DestroyLocalMutex(void* local);

/* Building blocks: the mutex file of a named mutex record. */
KTRBAS_API s32 OSMutexFileOpen(void* record, booln create, u32 permissionWord);
KTRBAS_API s32 OSMutexFileLock(void* record, u32 timeout);
KTRBAS_API s32 OSMutexFileUnLock(void* record);
KTRBAS_API s32 OSMutexFileClose(void* record);

/* The facade. SMMutexCreate gives a named mutex the default permission word
 * and an unnamed one the owner-only word. */
KTRBAS_API void* SMMutexCreate(const astring* name);
KTRBAS_API void* SMMutexCreate_s(const astring* name, u32 permissionWord);
KTRBAS_API void* SMMutexOpen(const astring* name);
KTRBAS_API s32 SMMutexLock(void* handle, u32 timeout);
KTRBAS_API s32 SMMutexUnLock(void* handle);
KTRBAS_API void SMMutexDestroy(void* handle);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_SYNC_H */

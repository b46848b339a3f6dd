/* Semaphores and events shared between processes by name or private to one
 * process, the semaphore primitives under them, and read/write lock records.
 * Handles are sync info records (see sync.h); timeouts are u32 milliseconds
 * with OS_SYNC_WAIT_FOREVER meaning no limit. */
#ifndef KTRBAS_SUPPORT_SEMAPHORE_H
#define KTRBAS_SUPPORT_SEMAPHORE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Semaphore primitives on System V semaphore sets; set id 0 means no set.
 * Only the first semaphore of a set carries a value. */

/* The existing set with key, opened for reading and writing, or 0. */
KTRBAS_API s32 OpenSemaphore(s32 key);
/* Adds 1 without blocking: 0, or -1 on failure or for id 0. */
KTRBAS_API s32 ReleaseSemaphore(s32 id);
/* Takes 1, waiting up to timeout: 0 taken, 3 timed out (with timeout 0: not
 * available), -1 failure or id 0. With undo TRUE the system gives the unit
 * back when the process ends holding it. */
KTRBAS_API s32 WaitForSemaphore(s32 id, u32 timeout, booln undo);
/* Sets the value to 0: 0, or -1 on failure or for id 0. */
KTRBAS_API s32 ResetSemaphore(s32 id);
/* Removes the set; id 0 is ignored. */
KTRBAS_API void DestroySemaphore(s32 id);
/* The number of semaphores in the set, or 0 when it cannot be examined. */
KTRBAS_API s32 GetSemaphoreSetSize(s32 id);

/* Counting semaphores. A NULL name makes a private semaphore; counts range
 * from 0 to 32767. */
KTRBAS_API void* OSSemaphoreCreate(const astring* name, s32 initialCount, u32 permissionWord);
KTRBAS_API void* OSSemaphoreOpen(const astring* name);
/* 0 taken, 3 timed out, -1 failed, 271 NULL handle, 257 not a semaphore. */
KTRBAS_API s32 OSSemaphoreAcquireWait(void* handle, u32 timeout);
/* Adds count: 0 done, 16 the value would pass 32767 (nothing changed), -1
 * refused, 271 NULL handle or count above 32767, 257 not a semaphore.
 * previousOut (may be NULL) receives the value before the call. */
KTRBAS_API s32 OSSemaphoreRelease(void* handle, s32 count, u32* previousOut);
KTRBAS_API void OSSemaphoreDestroy(void* handle);

/* Events, manual-reset or auto-reset. A NULL name makes a private event. */
KTRBAS_API void* OSEventCreate(const astring* name, booln manualReset, booln initialState, u32 permissionWord);
KTRBAS_API void* OSEventOpen(const astring* name);
/* 0, -1 failed, 271 NULL handle, 257 not an event. */
KTRBAS_API s32 OSEventSet(void* handle);
KTRBAS_API s32 OSEventReset(void* handle);
KTRBAS_API s32 OSEventPulse(void* handle);
/* 0 signalled, 3 timed out, -1 failed, 271 NULL handle, 257 not an event. */
KTRBAS_API s32 OSEventWait(void* handle, u32 timeout);
KTRBAS_API void OSEventDestroy(void* handle);

/* Read/write lock records: a named placeholder of recordSize bytes (at
 * least the common header) without lock operations. */
KTRBAS_API void* OSRWLCreate(const astring* name, u32 recordSize);
KTRBAS_API void OSRWLDestroy(void* handle);

/* The facade. SMEventCreate and SMSemaphoreCreate give a named object the
 * default permission word and an unnamed one the owner-only word. */
KTRBAS_API void* SMEventCreate(const astring* name, booln manualReset, booln initialState);
KTRBAS_API void* SMEventCreate_s(const astring* name, booln manualReset, booln initialState, u32 permissionWord);
KTRBAS_API void* SMEventOpen(const astring* name);
KTRBAS_API s32 SMEventSet(void* handle);
KTRBAS_API s32 SMEventReset(void* handle);
KTRBAS_API s32 SMEventPulse(void* handle);
KTRBAS_API s32 SMEventWait(void* handle, u32 timeout);
KTRBAS_API void SMEventDestroy(void* handle);

KTRBAS_API void* SMSemaphoreCreate(const astring* name, s32 initialCount);
KTRBAS_API void* SMSemaphoreCreate_s(const astring* name, s32 initialCount, u32 permissionWord);
KTRBAS_API void* SMSemaphoreOpen(const astring* name);
KTRBAS_API s32 SMSemaphoreAcquireWait(void* handle, u32 timeout);
KTRBAS_API s32 SMSemaphoreRelease(void* handle, s32 count, u32* previousOut);
KTRBAS_API void SMSemaphoreDestroy(void* handle);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_SEMAPHORE_H */

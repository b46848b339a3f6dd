/* Threads and critical sections. */
#ifndef KTRBAS_SUPPORT_THREAD_H
#define KTRBAS_SUPPORT_THREAD_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* A thread's function: one pointer-sized argument; the result is ignored. */
typedef void* (*OSThreadFunction)(void* argument);
/* A function run under its own critical section. */
typedef void (*OSCriticalSectionFunction)(void* argument);

/* The stack size of every thread the layer starts. */
#define KTR_THREAD_STACK_SIZE 0x20000

/* Threads. A handle from OSThreadStart is released by exactly one
 * OSThreadStop or OSThreadKill. */
KTRBAS_API void* OSThreadStart(OSThreadFunction function, void* argument);
KTRBAS_API void* OSThreadStub(void* record);
/* 0 started, -1 not created, 271 NULL function. */
KTRBAS_API s32 OSThreadStartAndRelease(OSThreadFunction function, void* argument);
/* Waits for the thread to end and frees the handle: 0, or 271 for NULL. */
KTRBAS_API s32 OSThreadStop(void* handle);
/* Ends that thread alone, at its next cancellation point, without waiting,
 * and frees the handle: 0, or 271 for NULL. The process goes on. */
KTRBAS_API s32 OSThreadKill(void* handle);
KTRBAS_API u32 OSThreadGetID(void);
KTRBAS_API s32 OSThreadYield(void);

/* Critical sections: process-local, not recursive. NULL is ignored. */
KTRBAS_API void* OSInitCriticalSection(void);
KTRBAS_API void OSEnterCriticalSection(void* cs);
KTRBAS_API void OSExitCriticalSection(void* cs);
KTRBAS_API void OSDeleteCriticalSection(void* cs);

/* Runs function(argument) under that function's own critical section. Only
 * the timeout 0xFFFFFFFF is supported; otherwise nothing is called. */
KTRBAS_API void OSCriticalSectionExecute(OSCriticalSectionFunction function, void* argument, u32 timeout);
KTRBAS_API booln OSCriticalSectionAttach(void);
KTRBAS_API void OSCriticalSectionDetach(void);
/* Orders the table by function address: 0 same, -1 lower, 1 higher. */
KTRBAS_API s32 OSCriticalSectionRBTWalk(const void* functionAddress, const void* entry);

/* The function critical-section table: a red-black tree keyed by the
 * function's address, guarded by an unnamed mutex. */
KTRBAS_API extern RedBlackTreeNode* pG_OSCritSecRBTree;
KTRBAS_API extern void* pG_OSCritSectRBTLock;
KTRBAS_API extern booln bGOSCriticalSectionInit;
KTRBAS_API extern booln bGOSCriticalSectionInitStatus;

/* The facade. */
KTRBAS_API void* SMThreadStart(OSThreadFunction function, void* argument);
KTRBAS_API s32 SMThreadStartAndRelease(OSThreadFunction function, void* argument);
KTRBAS_API s32 SMThreadStop(void* handle);
KTRBAS_API s32 SMThreadKill(void* handle);
KTRBAS_API u32 SMThreadGetID(void);
KTRBAS_API s32 SMThreadYield(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_THREAD_H */

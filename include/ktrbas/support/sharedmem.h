/* Named shared memory segments. A segment belongs to the process that
 * created it, which holds the segment's guard while it keeps it; others can
 * open the segment only while that creator lives, and a new creator takes
 * over a segment whose creator has gone. */
#ifndef KTRBAS_SUPPORT_SHAREDMEM_H
#define KTRBAS_SUPPORT_SHAREDMEM_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* A handle to a new (or left-over) segment of size bytes, or NULL; also NULL
 * for a NULL name and while another living process holds the segment. */
KTRBAS_API void* OSSharedMemCreate(const astring* name, u32 size, u32 permissionWord);
/* A handle to a segment that a living creator holds, or NULL. */
KTRBAS_API void* OSSharedMemOpen(const astring* name);
/* Where the segment is attached in this process; NULL for a NULL handle or
 * a handle of another kind. */
KTRBAS_API void* OSSharedMemGetAddressPtr(void* handle);
/* Detaches; the creator also removes the segment and its guard. NULL or a
 * handle of another kind is ignored. */
KTRBAS_API void OSSharedMemFree(void* handle);

/* The facade. SMSharedMemCreate gives a named segment the default
 * permission word. */
KTRBAS_API void* SMSharedMemCreate(const astring* name, u32 size);
KTRBAS_API void* SMSharedMemCreate_s(const astring* name, u32 size, u32 permissionWord);
KTRBAS_API void* SMSharedMemOpen(const astring* name);
KTRBAS_API void* SMSharedMemGetAddressPtr(void* handle);
KTRBAS_API void SMSharedMemFree(void* handle);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_SHAREDMEM_H */

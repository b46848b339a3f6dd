/* Heap allocator used by the whole library. Every heap block a library call
 * hands to its caller is freed with SMFreeMem. */
#ifndef KTRBAS_SUPPORT_MEMORY_H
#define KTRBAS_SUPPORT_MEMORY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* A block of size bytes from the system heap (contents undefined), or NULL. */
KTRBAS_API void* SMAllocMem(u32 size);
/* The system heap's reallocation, with realloc's rules. */
KTRBAS_API void* SMReAllocMem(void* pointer, u32 size);
/* Free a block; NULL is ignored. */
KTRBAS_API void SMFreeMem(void* pointer);
KTRBAS_API void SMFreeGeneric(void* pointer);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_MEMORY_H */

/* Key registry: numeric System V keys for the names of cross-process objects. */
#ifndef KTRBAS_SUPPORT_KEY_REGISTRY_H
#define KTRBAS_SUPPORT_KEY_REGISTRY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The numeric key of keyString, handed out from 300001 on when the key string
 * is new and kept for good in the registry file of the IPC directory; 0 on
 * failure (no registry lock, a failed write, keys exhausted, a read error). */
KTRBAS_API u32 GetUniqueKeyFromStr(const astring* keyString);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_KEY_REGISTRY_H */

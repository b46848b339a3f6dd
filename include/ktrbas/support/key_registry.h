/* Key registry: numeric System V keys for the names of cross-process objects. */
#ifndef KTRBAS_SUPPORT_KEY_REGISTRY_H
#define KTRBAS_SUPPORT_KEY_REGISTRY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_KEY_REGISTRY_H */

/* Network address utilities. */
#ifndef KTRBAS_SUPPORT_NETWORK_H
#define KTRBAS_SUPPORT_NETWORK_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_NETWORK_H */

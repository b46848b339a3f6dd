/* Calling interface. */
#ifndef KTRBAS_DEVICE_CALLINTF_H
#define KTRBAS_DEVICE_CALLINTF_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_CALLINTF_H */

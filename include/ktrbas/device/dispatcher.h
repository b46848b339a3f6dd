/* Device request dispatcher. */
#ifndef KTRBAS_DEVICE_DISPATCHER_H
#define KTRBAS_DEVICE_DISPATCHER_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_DISPATCHER_H */

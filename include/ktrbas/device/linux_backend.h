/* Linux SMI and firmware-update back end. */
#ifndef KTRBAS_DEVICE_LINUX_BACKEND_H
#define KTRBAS_DEVICE_LINUX_BACKEND_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_LINUX_BACKEND_H */

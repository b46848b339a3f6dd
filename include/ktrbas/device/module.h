/* Module lifecycle and public entry points. */
#ifndef KTRBAS_DEVICE_MODULE_H
#define KTRBAS_DEVICE_MODULE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_MODULE_H */

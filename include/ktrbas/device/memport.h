/* Physical memory, port I/O and CMOS. */
#ifndef KTRBAS_DEVICE_MEMPORT_H
#define KTRBAS_DEVICE_MEMPORT_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_MEMPORT_H */

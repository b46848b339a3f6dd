/* BIOS version and BIOS update. */
#ifndef KTRBAS_FIRMWARE_BIOS_H
#define KTRBAS_FIRMWARE_BIOS_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_BIOS_H */

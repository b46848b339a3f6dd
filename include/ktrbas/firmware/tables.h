/* Firmware table discovery. */
#ifndef KTRBAS_FIRMWARE_TABLES_H
#define KTRBAS_FIRMWARE_TABLES_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_TABLES_H */

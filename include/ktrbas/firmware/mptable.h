/* MP table and processor map. */
#ifndef KTRBAS_FIRMWARE_MPTABLE_H
#define KTRBAS_FIRMWARE_MPTABLE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_MPTABLE_H */

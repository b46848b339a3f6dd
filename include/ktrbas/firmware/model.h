/* Platform model identification. */
#ifndef KTRBAS_FIRMWARE_MODEL_H
#define KTRBAS_FIRMWARE_MODEL_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_MODEL_H */

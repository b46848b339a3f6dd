/* Support layer attach, version, reference ticks and the SM facade. */
#ifndef KTRBAS_SUPPORT_ATTACH_H
#define KTRBAS_SUPPORT_ATTACH_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_ATTACH_H */

/* Dynamic libraries and the library factory. */
#ifndef KTRBAS_SUPPORT_LIBRARY_H
#define KTRBAS_SUPPORT_LIBRARY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_LIBRARY_H */

/* Dynamic library factory: libraries and their functions shared by name. */
#ifndef KTRBAS_SUPPORT_LIBRARY_FACTORY_H
#define KTRBAS_SUPPORT_LIBRARY_FACTORY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_LIBRARY_FACTORY_H */

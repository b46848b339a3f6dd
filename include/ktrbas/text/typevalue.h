/* Type-value translation. */
#ifndef KTRBAS_TEXT_TYPEVALUE_H
#define KTRBAS_TEXT_TYPEVALUE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_TYPEVALUE_H */

/* Unicode conversion and managed strings. */
#ifndef KTRBAS_TEXT_UNICODE_H
#define KTRBAS_TEXT_UNICODE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_UNICODE_H */

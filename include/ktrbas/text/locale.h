/* Locale and language identifiers. */
#ifndef KTRBAS_TEXT_LOCALE_H
#define KTRBAS_TEXT_LOCALE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_LOCALE_H */

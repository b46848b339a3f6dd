/* UCS-2 string functions and bounded string functions. */
#ifndef KTRBAS_TEXT_WIDE_STRING_H
#define KTRBAS_TEXT_WIDE_STRING_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TEXT_WIDE_STRING_H */

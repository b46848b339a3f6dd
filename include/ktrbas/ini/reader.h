/* INI reader. */
#ifndef KTRBAS_INI_READER_H
#define KTRBAS_INI_READER_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_INI_READER_H */

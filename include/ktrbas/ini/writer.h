/* INI writer and file utilities. */
#ifndef KTRBAS_INI_WRITER_H
#define KTRBAS_INI_WRITER_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_INI_WRITER_H */

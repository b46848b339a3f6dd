/* MD5 and CRC32. */
#ifndef KTRBAS_DIGEST_H
#define KTRBAS_DIGEST_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DIGEST_H */

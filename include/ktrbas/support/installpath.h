/* Product install-path registry. */
#ifndef KTRBAS_SUPPORT_INSTALLPATH_H
#define KTRBAS_SUPPORT_INSTALLPATH_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Registration file. */

/* A heap copy (free with SMFreeMem) of the value of name in file; a copy of
 * defaultValue when the file cannot be opened or has no such entry; NULL when
 * there is no default or memory runs out. */
KTRBAS_API astring* SUPTMiscIPCGetConfigUTF8Value(const astring* file, const astring* name,
                                                  const astring* defaultValue);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_INSTALLPATH_H */

/* Version of the support layer (9.3.1). */
#ifndef KTRBAS_SUPPORT_VERSION_H
#define KTRBAS_SUPPORT_VERSION_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_API u32 SUPTGetMajorVersion(void);
/* Each part is a separate number, so order versions by major, then minor, then revision; compared
   that way, 9.3.1 comes before 9.10.0. */
KTRBAS_API u32 SUPTGetMinorVersion(void);
KTRBAS_API u32 SUPTGetRevision(void);
KTRBAS_API u32 SUPTMiscGetMajorVersion(void);
KTRBAS_API u32 SUPTMiscGetMinorVersion(void);
KTRBAS_API u32 SUPTMiscGetRevision(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_VERSION_H */

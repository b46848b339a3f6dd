/* Log files: paths, size limits, backup, clear. */
#ifndef KTRBAS_EVENTLOG_LOGFILES_H
#define KTRBAS_EVENTLOG_LOGFILES_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_LOGFILES_H */

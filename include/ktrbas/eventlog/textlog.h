/* Text event logs. */
#ifndef KTRBAS_EVENTLOG_TEXTLOG_H
#define KTRBAS_EVENTLOG_TEXTLOG_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_EVENTLOG_TEXTLOG_H */

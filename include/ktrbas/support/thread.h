/* Threads and critical sections. */
#ifndef KTRBAS_SUPPORT_THREAD_H
#define KTRBAS_SUPPORT_THREAD_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_THREAD_H */

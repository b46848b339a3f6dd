/* The library's status values by name and meaning, for messages a person
 * reads and fields a script tests. */
#ifndef KTRBASCTL_STATUS_H
#define KTRBASCTL_STATUS_H

#include <ktrbas/types.h>

typedef struct StatusInfo {
  s32 value;
  const char* name;    /* the KTR_* name */
  const char* meaning; /* a short meaning */
} StatusInfo;

/* The entry of a status; an unknown value gets "KTR_UNKNOWN_STATUS". */
const StatusInfo* status_info(s32 status);

#endif /* KTRBASCTL_STATUS_H */

/* The maker's CMOS tokens, found in the SMBIOS token structures: where a
 * token's byte lies and whether it reads as set. */
#ifndef KTRBASCTL_CMOS_TOKENS_H
#define KTRBASCTL_CMOS_TOKENS_H

#include "ktrbasctl.h"

typedef struct CmosToken {
  SMBIOSTokenEntry entry;
  u16 indexPort; /* of the token structure that holds it */
  u16 dataPort;
} CmosToken;

/* 1 with the token, 0 when the machine has no such token. */
int cmos_token_find(u16 id, CmosToken* token);

/* 1 when the token reads as set (its byte with the AND mask's bits cleared
 * equals the OR value), 0 when not, -1 when the byte could not be read. */
int cmos_token_is_set(const CmosToken* token);

#endif /* KTRBASCTL_CMOS_TOKENS_H */

/* System identity. */
#ifndef KTRBAS_FIRMWARE_IDENTITY_H
#define KTRBAS_FIRMWARE_IDENTITY_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* HostTagControl operations. The caller's buffer holds at least
 * HOST_TAG_BUFFER_SIZE bytes. */
#define HOST_TAG_READ_SERVICE_TAG 0
#define HOST_TAG_WRITE_SERVICE_TAG 1
#define HOST_TAG_READ_ASSET_TAG 2
#define HOST_TAG_WRITE_ASSET_TAG 3
#define HOST_TAG_DECODE_SERVICE_TAG 4
#define HOST_TAG_BUFFER_SIZE 66

KTRBAS_API s32 HostTagControl(u32 operation, u8* buffer);
/* Checks a stored service tag and expands its compressed form in place
 * (9 bytes: seven characters, their 8-bit sum, NUL): 0, 9 or 15. */
KTRBAS_API s32 DeccodeServiceTag(u8* tag, u32 length);
KTRBAS_API s32 DeccodeServiceTagEx(u8* tag, u32 length);
KTRBAS_API booln ValidHostTagString(const u8* text);
KTRBAS_API booln HostInfoEx(u8* systemId, u16* twoByteId, u32* familyCode);
/* Refreshes the cached host system information: 0, or -1. */
KTRBAS_API s32 SMBIOSGetHostSysInfo(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_IDENTITY_H */

/* SMBIOS structure access. */
#ifndef KTRBAS_FIRMWARE_SMBIOS_H
#define KTRBAS_FIRMWARE_SMBIOS_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Selection modes of the structure lookups: by type and instance, or (any
 * other value) by handle. */
#define SMBIOS_SELECT_BY_TYPE 1
#define SMBIOS_SELECT_BY_HANDLE 0

/* The maker's CMOS token structure. */
#define SMBIOS_TOKEN_STRUCT_TYPE 212

/* Where a structure lies in the structure table, and its first four bytes
 * (type, formatted length, handle) as they were when it was listed. */
typedef struct SMBIOSStructCtx {
  u32 address;
  u8 header[4];
} __attribute__((packed)) SMBIOSStructCtx;

/* A CMOS token entry of a token structure. */
typedef struct SMBIOSTokenEntry {
  u16 tokenID;
  u8 cmosIndex;
  u8 andMask;
  u8 orValue;
} __attribute__((packed)) SMBIOSTokenEntry;

/* Sends a general request (code 0x40046c07) with the given sub-function,
 * the buffer serving as input and output: the reply's command status, or -1
 * when the request function refused it. */
KTRBAS_API s32 SMBIOSVCmd(u32 function, void* buffer, u32 inSize, u32 outSize);

/* Refreshes the cached SMBIOS table information: 0, or -1. */
KTRBAS_API s32 SMBIOSGetTableInfo(void);
KTRBAS_API s32 GetSMBIOSVersion(u8* major, u8* minor);

/* Size arguments hold the buffer's capacity on entry and the structure's
 * size (formatted area and string set) on success. */
KTRBAS_API s32 SMBIOSGetStruct(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle);
KTRBAS_API s32 SMBIOSEnumCtx(SMBIOSStructCtx* contexts, u32* count, u16 mode, u8 type);
KTRBAS_API s32 SMBIOSFindStructByCtx(const SMBIOSStructCtx* context, u16* size, void* buffer);
/* String number (from 1) of a structure: its address inside the structure,
 * or NULL. */
KTRBAS_API astring* SMBIOSFindString(u8 number, const u16* structSize, const void* structure);
/* The token entry inside the buffer, which must hold the largest structure. */
KTRBAS_API s32 SMBIOSFindToken(u16 token, u16* size, void* buffer, u8** entry);
/* As SMBIOSGetStruct, read from physical memory with the given SMBIOS table
 * information record. */
KTRBAS_API s32 umSMBIOSGetStruct(u16* size, void* buffer, u16 mode, u8 type, u16 instance, u16 handle,
                                 const void* smbiosInfo);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_SMBIOS_H */

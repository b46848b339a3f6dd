/* BIOS version and BIOS update. */
#ifndef KTRBAS_FIRMWARE_BIOS_H
#define KTRBAS_FIRMWARE_BIOS_H

#include <stdio.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The caller's BIOS version buffer: a NUL-terminated text of at most 63
 * characters. */
#define BIOS_VERSION_BUFFER_SIZE 64

/* CMOS tokens of the staged update: pending, and cancelled. */
#define BIOS_UPDATE_PENDING_TOKEN 0x5C
#define BIOS_UPDATE_CANCELLED_TOKEN 0x5D

/* The BIOS version text, from SMBIOS or, without an SMBIOS table, from the
 * BIOS area: 0 with the text in the buffer, or -1. */
KTRBAS_API s32 GetBIOSVersion(astring* buffer);

/* Searches the BIOS segments 0xF0000, 0xE0000, 0xD0000 and 0xC0000, in that
 * order, for the signature: 0 with the physical address of the first match,
 * -1 when none matched or a segment could not be read, 2 when the length is
 * 0 or above 65535 or a pointer is NULL. */
KTRBAS_API s32 FindBIOSSig(const u8* signature, u32 length, u32* address);

/* FALSE only when the BIOS version has the form "A" and a two-digit number
 * below the minimum revision. */
KTRBAS_API booln SMBIOSUpdImgARevCheck(s32 minimum);

/* Whether the machine supports the staged BIOS update, and whether an update
 * is pending (token 92 set). */
KTRBAS_API booln SMBIOSUpdateBIOSImgSupport(void);
KTRBAS_API booln SMBIOSUpdateBIOSImgEnabled(void);

/* Hands the image file to the update transport and sets the pending token:
 * 0; 7 without an SMBIOS table or token 92; -1 when the file cannot be read,
 * memory is exhausted, the transfer failed, or the pending token could not
 * be set after the transfer (the firmware would not apply the image). */
KTRBAS_API s32 SMBIOSPrepUpdateBIOSImg(const astring* path);

/* Resets the staged image and sets the cancelled token: 0; 7 without an
 * SMBIOS table or token 93; -1 when the reset failed. */
KTRBAS_API s32 SMBIOSCancelUpdateBIOSImg(void);

/* Compares the resident image with a file: 0 identical, 9 different, 7
 * without an SMBIOS table, -1 on failure. */
KTRBAS_API s32 SMBIOSVerifyResidentBIOSImg(const astring* path);

/* The size of an open stream in bytes, its position kept; -1 when the size
 * cannot be had or does not fit an s32. */
KTRBAS_API s32 SMGetFileSize(FILE* stream);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_BIOS_H */

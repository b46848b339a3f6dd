/* Platform model identification: whether the machine is one of the maker's,
 * its product line, family and system ID, inferred from texts and bytes in
 * the BIOS area and from a few SMBIOS structures while the firmware tables
 * are discovered. */
#ifndef KTRBAS_FIRMWARE_MODEL_H
#define KTRBAS_FIRMWARE_MODEL_H

#include <ktrbas/types.h>
#include <ktrbas/firmware/tables.h>

KTRBAS_EXTERN_C_BEGIN

/* Family codes of the host system information. */
#define HOST_FAMILY_NONE 0
#define HOST_FAMILY_MAKER_SIGNATURE 1

/* Tries the model prefixes on a text of firmware memory (compared up to its
 * first NUL at most); on a match sets the discovery's host information flags
 * and family code and returns 0, otherwise -1. */
KTRBAS_API s32 ClassifySystemModel(const u8* text);
/* The per-structure rules for one SMBIOS structure of the given total size
 * (formatted area, strings and the two closing NUL bytes). */
KTRBAS_API void ProcessSmbiosStructure(const u8* structure, u32 size, HostInfo* hostInfo, HostSysInfo* hostSysInfo);
/* The system ID from its fixed places: 0, or 9 when a memory read failed. */
KTRBAS_API s32 ProbeSystemIdBytes(HostInfo* hostInfo, HostSysInfo* hostSysInfo);
/* The two-byte system ID of the BIOS identification area; always 0. */
KTRBAS_API s32 GetTwoByteSystemID(HostInfo* hostInfo, HostSysInfo* hostSysInfo);
KTRBAS_API s32 ProcessIPMIDevInfo(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_MODEL_H */

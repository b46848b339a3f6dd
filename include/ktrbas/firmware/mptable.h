/* MP table and processor map. */
#ifndef KTRBAS_FIRMWARE_MPTABLE_H
#define KTRBAS_FIRMWARE_MPTABLE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Base configuration table entry types. */
#define MPS_ENTRY_PROCESSOR 0
#define MPS_ENTRY_BUS 1
#define MPS_ENTRY_IO_APIC 2
#define MPS_ENTRY_IO_INTERRUPT 3
#define MPS_ENTRY_LOCAL_INTERRUPT 4

/* Refreshes the cached MP table information: 0, or -1. */
KTRBAS_API s32 MPSGetTableInfoStruct(void);
/* Size arguments hold the buffer's capacity on entry and the entry's size on
 * success; instance 0 is the first entry of the type. */
KTRBAS_API s32 MPSFindBCTEntryByType(u8 type, u16 instance, u16* size, void* buffer);
KTRBAS_API s32 MPSFindEXTEntryByType(u8 type, u16 instance, u16* size, void* buffer);
KTRBAS_API s32 InitCPUNumPosBitmap(void);
KTRBAS_API s32 GetCPUNumPosBitmap(u32* bitmap);
KTRBAS_API u8 CheckSumu8(const void* buffer, u32 length);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_MPTABLE_H */

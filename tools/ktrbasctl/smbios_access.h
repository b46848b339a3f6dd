/* SMBIOS commands through KTRBASSMBIOSCommand, with the command block's
 * fields at the offsets the block defines (offset 8 is the first parameter
 * byte). Pointers in the block are the 32-bit addresses they are. */
#ifndef KTRBASCTL_SMBIOS_ACCESS_H
#define KTRBASCTL_SMBIOS_ACCESS_H

#include "ktrbasctl.h"

void block_start(SMBIOSCmdBlock* block, u32 command);
void block_put8(SMBIOSCmdBlock* block, unsigned offset, u8 value);
void block_put16(SMBIOSCmdBlock* block, unsigned offset, u16 value);
void block_put32(SMBIOSCmdBlock* block, unsigned offset, u32 value);
void block_put_pointer(SMBIOSCmdBlock* block, unsigned offset, const void* pointer);
u8 block_get8(const SMBIOSCmdBlock* block, unsigned offset);
u16 block_get16(const SMBIOSCmdBlock* block, unsigned offset);
u32 block_get32(const SMBIOSCmdBlock* block, unsigned offset);

/* Runs the command: CTL_EXIT_OK with the outcome in block->status, or
 * CTL_EXIT_NO_DEVICE (reported) when the entry point refused. */
int smbios_run(Ctl* ctl, SMBIOSCmdBlock* block);

/* Command 1. Exit code; a table that is not present is reported as
 * KTR_NOT_PRESENT. */
int smbios_table_info(Ctl* ctl, SMBIOSTableInfo* info);

/* Every structure's context (command 5), in table order; the caller frees
 * *contexts with free. Exit code. */
int smbios_enumerate(Ctl* ctl, const SMBIOSTableInfo* info, SMBIOSStructCtx** contexts, u32* count);

/* One structure by context (command 6), by type and instance (command 2)
 * or by handle (command 3) into a buffer of *size bytes. Each returns the
 * exit code of the call and puts the command's status in *status (0 when
 * the structure was copied, *size then its size). */
int smbios_by_context(Ctl* ctl, const SMBIOSStructCtx* context, u8* buffer, u16* size, s32* status);
int smbios_by_type(Ctl* ctl, u8 type, u16 instance, u8* buffer, u16* size, s32* status);
int smbios_by_handle(Ctl* ctl, u16 handle, u8* buffer, u16* size, s32* status);

/* String number (from 1) of a structure of size bytes, with its length in
 * *length; NULL when the structure has no such string. */
const char* smbios_string(const u8* structure, u16 size, u8 number, size_t* length);
/* The number of strings in the string set. */
unsigned smbios_string_count(const u8* structure, u16 size);

/* The name of a structure type, as SMBIOS and the maker define them. */
const char* smbios_type_name(u8 type);
/* A type given by number or by name (as smbios_type_name, case ignored,
 * or its short form such as "system"); -1 when it names none. */
int smbios_type_from_text(const char* text);

#endif /* KTRBASCTL_SMBIOS_ACCESS_H */

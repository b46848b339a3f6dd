/*
 * Builds command blocks, runs them and unpacks the answers. Each query starts a block, puts its
 * arguments at fixed byte offsets, runs it through smbios_run and reads results back from the same
 * block, often from the offset that held an argument. Failures come on two levels: the exit code
 * says whether the command ran at all, and the block's status says how it ended. The rest works on
 * bytes already fetched, finding strings behind a structure's formatted area and mapping type
 * numbers to names and back.
 */
#include "smbios_access.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Status starts at -1 because 0 means success: a block that no command has answered must not look
   like a good result. */
void block_start(SMBIOSCmdBlock* block, u32 command) {
  memset(block, 0, sizeof *block);
  block->command = command;
  block->status = -1;
}

/* Offsets count from the start of the block, so the command and status ahead of the parameters
   cannot be reached through here. For a field that does not fit, the put functions write nothing
   and the get functions return 0. */
static u8* field(SMBIOSCmdBlock* block, unsigned offset, unsigned width) {
  return offset >= SMBIOS_CMD_PARAMETERS && offset + width <= sizeof *block
             ? (u8*)block + offset
             : NULL;
}

void block_put8(SMBIOSCmdBlock* block, unsigned offset, u8 value) {
  u8* at = field(block, offset, 1);
  if (at != NULL) *at = value;
}
void block_put16(SMBIOSCmdBlock* block, unsigned offset, u16 value) {
  u8* at = field(block, offset, 2);
  /* Copied bytewise because fields may be unaligned: smbios_by_type puts a 16-bit instance at
     offset 9. */
  if (at != NULL) memcpy(at, &value, sizeof value);
}
void block_put32(SMBIOSCmdBlock* block, unsigned offset, u32 value) {
  u8* at = field(block, offset, 4);
  if (at != NULL) memcpy(at, &value, sizeof value);
}
/* Keeps only the low 32 bits of the address, so the buffer has to lie where 32 bits can reach it. */
void block_put_pointer(SMBIOSCmdBlock* block, unsigned offset, const void* pointer) {
  block_put32(block, offset, (u32)(uintptr_t)pointer);
}
u8 block_get8(const SMBIOSCmdBlock* block, unsigned offset) {
  u8* at = field((SMBIOSCmdBlock*)block, offset, 1);
  return at != NULL ? *at : 0;
}
u16 block_get16(const SMBIOSCmdBlock* block, unsigned offset) {
  u16 value = 0;
  u8* at = field((SMBIOSCmdBlock*)block, offset, 2);
  if (at != NULL) memcpy(&value, at, sizeof value);
  return value;
}
u32 block_get32(const SMBIOSCmdBlock* block, unsigned offset) {
  u32 value = 0;
  u8* at = field((SMBIOSCmdBlock*)block, offset, 4);
  if (at != NULL) memcpy(&value, at, sizeof value);
  return value;
}

/* CTL_EXIT_OK means only that the command was accepted; callers still have to look at
   block->status. */
int smbios_run(Ctl* ctl, SMBIOSCmdBlock* block) {
  if (KTRBASSMBIOSCommand(block) != TRUE) return ctl_no_device(ctl, "KTRBASSMBIOSCommand");
  return CTL_EXIT_OK;
}

int smbios_table_info(Ctl* ctl, SMBIOSTableInfo* info) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_TABLE_INFO);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  if (block.status != 0) return ctl_status_error(ctl, block.status, "reading the SMBIOS table information");
  memcpy(info, block.parameters, sizeof *info);
  /* By now *info is filled in, even though the caller gets an error for an absent table. */
  if (info->smbiosPresent != TRUE) return ctl_status_error(ctl, KTR_NOT_PRESENT, "no SMBIOS table");
  return CTL_EXIT_OK;
}

/* *contexts and *count are set only on success; on failure the list is freed here and the caller
   has nothing to release. */
int smbios_enumerate(Ctl* ctl, const SMBIOSTableInfo* info, SMBIOSStructCtx** contexts, u32* count) {
  /* At least one entry, since calloc may return NULL for zero entries and that would be taken for
     lack of memory. */
  u32 room = info->numStructs > 0 ? info->numStructs : 1;
  SMBIOSStructCtx* list = calloc(room, sizeof *list);
  if (list == NULL) return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "listing the SMBIOS structures");
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_ENUM_ALL);
  block_put_pointer(&block, 8, list);
  /* Offset 12 carries the list's capacity in and the number of structures out. */
  block_put32(&block, 12, room);
  int code = smbios_run(ctl, &block);
  if (code == CTL_EXIT_OK && block.status != 0) {
    code = ctl_status_error(ctl, block.status, "listing the SMBIOS structures");
  }
  if (code != CTL_EXIT_OK) {
    free(list);
    return code;
  }
  *count = block_get32(&block, 12);
  *contexts = list;
  return CTL_EXIT_OK;
}

/* A command that fails still returns CTL_EXIT_OK, with the reason in *status and *size left as it
   was. The two lookups below behave the same way. */
int smbios_by_context(Ctl* ctl, const SMBIOSStructCtx* context, u8* buffer, u16* size, s32* status) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_STRUCT_BY_CTX);
  memcpy(block.parameters, context, sizeof *context);
  block_put_pointer(&block, 16, buffer);
  block_put16(&block, 20, *size);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  *status = block.status;
  if (block.status == 0) *size = block_get16(&block, 20);
  return CTL_EXIT_OK;
}

int smbios_by_type(Ctl* ctl, u8 type, u16 instance, u8* buffer, u16* size, s32* status) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_STRUCT_BY_TYPE);
  block_put8(&block, 8, type);
  block_put16(&block, 9, instance);
  block_put16(&block, 11, *size);
  block_put_pointer(&block, 13, buffer);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  *status = block.status;
  if (block.status == 0) *size = block_get16(&block, 11);
  return CTL_EXIT_OK;
}

int smbios_by_handle(Ctl* ctl, u16 handle, u8* buffer, u16* size, s32* status) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_STRUCT_BY_HANDLE);
  block_put16(&block, 8, handle);
  block_put16(&block, 10, *size);
  block_put_pointer(&block, 12, buffer);
  int code = smbios_run(ctl, &block);
  if (code != CTL_EXIT_OK) return code;
  *status = block.status;
  if (block.status == 0) *size = block_get16(&block, 10);
  return CTL_EXIT_OK;
}

/* Strings start right after the formatted area, whose length is byte 1. With a length of 4 and
   "AB", NUL, "C", NUL, NUL behind it, number 2 skips bytes 4 to 6 and returns the "C" at byte 7
   with length 1; number 3 meets the empty string at byte 9 and gives NULL. */
const char* smbios_string(const u8* structure, u16 size, u8 number, size_t* length) {
  if (number == 0 || size < 4 || structure[1] >= size) return NULL;
  u32 at = structure[1];
  for (u8 n = 1;; ++n) {
    u32 end = at;
    while (end < size && structure[end] != '\0') ++end;
    /* The string runs to the end of the structure without a NUL, so it is treated as missing. */
    if (end >= size) return NULL;
    /* An empty string here is the end of the set. */
    if (end == at) return NULL;
    if (n == number) {
      *length = end - at;
      return (const char*)structure + at;
    }
    at = end + 1;
  }
}

/* Looks up 1, 2, 3 and so on until one is missing, stopping at 255, the highest number a u8 can
   hold. */
unsigned smbios_string_count(const u8* structure, u16 size) {
  unsigned count = 0;
  size_t length;
  while (count < 255 && smbios_string(structure, size, (u8)(count + 1), &length) != NULL) ++count;
  return count;
}

typedef struct TypeName {
  u8 type;
  const char* name;
  const char* shortName;
} TypeName;

/* Short names are accepted as input but not returned by smbios_type_name. */
static const TypeName typeNames[] = {
    {0, "BIOS Information", "bios"},
    {1, "System Information", "system"},
    {2, "Baseboard Information", "baseboard"},
    {3, "System Enclosure", "chassis"},
    {4, "Processor Information", "processor"},
    {7, "Cache Information", "cache"},
    {8, "Port Connector Information", "connector"},
    {9, "System Slots", "slot"},
    {10, "On Board Devices Information", "onboard"},
    {11, "OEM Strings", "oem-strings"},
    {12, "System Configuration Options", "config-options"},
    {13, "BIOS Language Information", "language"},
    {16, "Physical Memory Array", "memory-array"},
    {17, "Memory Device", "memory"},
    {19, "Memory Array Mapped Address", "memory-mapped"},
    {32, "System Boot Information", "boot"},
    {38, "IPMI Device Information", "ipmi"},
    {39, "System Power Supply", "power-supply"},
    {41, "Onboard Devices Extended Information", "onboard-ext"},
    {127, "End Of Table", "end"},
    {208, "Maker System ID", "system-id"},
    {212, "Maker CMOS Tokens", "tokens"},
    {222, "Maker BIOS Update", "bios-update"},
};

const char* smbios_type_name(u8 type) {
  for (size_t i = 0; i < sizeof typeNames / sizeof typeNames[0]; ++i) {
    if (typeNames[i].type == type) return typeNames[i].name;
  }
  return type >= 128 ? "OEM-specific" : "Other";
}

/* Folds ASCII letters only. The final comparison is true only when both texts end together, so
   "boot" does not match "boots". */
static int same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    int x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
    int y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

/* Numbers are tried first, so a type without an entry in the table can still be chosen by its
   number. */
int smbios_type_from_text(const char* text) {
  u32 number;
  if (ctl_parse_u32(text, 255, &number)) return (int)number;
  for (size_t i = 0; i < sizeof typeNames / sizeof typeNames[0]; ++i) {
    if (same_ignoring_case(text, typeNames[i].shortName) || same_ignoring_case(text, typeNames[i].name)) {
      return typeNames[i].type;
    }
  }
  return -1;
}

/* The fields of the structure types that people read most, with the labels
 * and value texts of the common Linux DMI decoder, so that both outputs can
 * be read and searched the same way. */
#ifndef KTRBASCTL_SMBIOS_DECODE_H
#define KTRBASCTL_SMBIOS_DECODE_H

#include "smbios_fields.h"

/* Whether the structure's type has a decoder. */
int smbios_decodes(u8 type);
/* Writes the fields of a structure of size bytes (its formatted area and
 * strings) from a table of the version (major << 8 | minor): text lines,
 * or the "fields" member of the open JSON object. */
void smbios_decode(Ctl* ctl, const u8* structure, u16 size, u16 version);

/* One decoder for each type; the structure is at least as long as its
 * header, and each reads only the fields its length holds. */
void decode_bios(Fields* f);
void decode_system(Fields* f);
void decode_baseboard(Fields* f);
void decode_chassis(Fields* f);
void decode_processor(Fields* f);
void decode_memory_array(Fields* f);
void decode_memory_device(Fields* f);
void decode_mapped_address(Fields* f);

/* The decoder's short name of a structure type ("System", "Memory
 * Device"), as a chassis lists what it contains. */
const char* decode_type_short_name(u8 type);
/* Manufacturer, product name, version and serial number: the strings at
 * 0x04 to 0x07 of a system and of a board. */
void decode_identity_strings(Fields* f);
/* The kind of a board (type 2, byte 0x0D). */
const char* decode_board_type(u8 code);
/* The handle of the error a memory structure last reported (types 16
 * and 17). */
void decode_error_handle(Fields* f, u16 handle);
/* The name of a processor family (type 4, bytes 0x06 and 0x28). */
const char* decode_processor_family_name(u16 code);

#endif /* KTRBASCTL_SMBIOS_DECODE_H */

/* The decoded fields of an SMBIOS structure, written as "Label: value"
 * lines (a tab before each, list items after two) or as members of a JSON
 * "fields" object: a scalar field is a string, a list field an object with
 * its "value" (null when the text shows none) and its "items".
 *
 * Text that comes from the firmware (the structure's strings) goes through
 * fields_string; every other value is formatted by the decoder itself. */
#ifndef KTRBASCTL_SMBIOS_FIELDS_H
#define KTRBASCTL_SMBIOS_FIELDS_H

#include "ktrbasctl.h"

typedef struct Fields {
  Ctl* ctl;
  const u8* data; /* the whole structure, formatted area then strings */
  u16 size;
  u16 version; /* the table's SMBIOS version, major << 8 | minor */
  int inList;
} Fields;

/* The structure's length byte: the formatted area's size. */
#define FIELDS_LENGTH(f) ((f)->data[1])

void fields_begin(Fields* f, Ctl* ctl, const u8* data, u16 size, u16 version);
void fields_end(Fields* f);

void fields_printf(Fields* f, const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
/* String number `number` of the structure: "Not Specified" for 0 and
 * "<BAD INDEX>" for one the string set does not hold. */
void fields_string(Fields* f, const char* label, u8 number);
/* A list field; head is NULL when the label line shows no value. */
void fields_list_begin(Fields* f, const char* label, const char* head, ...) __attribute__((format(printf, 3, 4)));
void fields_item(Fields* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fields_list_end(Fields* f);

/* Little-endian values of the formatted area. */
u16 fields_word(const Fields* f, unsigned offset);
u32 fields_dword(const Fields* f, unsigned offset);
u64 fields_qword(const Fields* f, unsigned offset);

/* A size given in units of 1024^shift bytes (shift 0: bytes, 1: kB), in
 * the largest unit that shows it whole or with one unit below. */
void fields_memory_size(Fields* f, const char* label, u64 size, int shift);

/* The text of an enumeration's value, for tables that start at `first`;
 * "<OUT OF SPEC>" for a value the table does not name. */
const char* fields_enum(const char* const* names, unsigned count, unsigned first, unsigned value);
#define FIELDS_ENUM(names, first, value) fields_enum((names), sizeof(names) / sizeof((names)[0]), (first), (value))
extern const char fields_out_of_spec[];

/* Bits of a mask, from bit `first`, as list items or joined with spaces
 * ("None" for a mask of 0). */
void fields_bit_items(Fields* f, const char* const* names, unsigned count, unsigned first, u64 mask);
void fields_bit_line(Fields* f, const char* label, const char* const* names, unsigned count, unsigned first, u32 mask);

#endif /* KTRBASCTL_SMBIOS_FIELDS_H */

/*
 * Writes a decoder's fields as indented text lines or as members of a JSON object, depending on
 * ctl->json. Calls go between fields_begin and fields_end, and inList remembers whether a list is
 * open, so that the next scalar, list or the end closes it and decoders need not. The readers and
 * formatters further down turn raw bytes, codes and bit masks into the values shown.
 */
#include "smbios_fields.h"
#include "safe_text.h"

#include <stdarg.h>
#include <string.h>

#include "smbios_access.h"

const char fields_out_of_spec[] = "<OUT OF SPEC>";

/* Size of the buffers for formatted values; longer text is cut to 511 characters and a NUL. */
#define VALUE_MAX 512

/* Every firmware string of the text output is written here. */
static void text_untrusted(FILE* out, const char* text, size_t length) { ctl_put_text_n(out, text, length); }

void fields_begin(Fields* f, Ctl* ctl, const u8* data, u16 size, u16 version) {
  f->ctl = ctl;
  f->data = data;
  f->size = size;
  f->version = version;
  f->inList = 0;
  if (ctl->json) json_object_begin(&ctl->doc, "fields");
}

void fields_end(Fields* f) {
  /* An open list must be closed first, or the JSON brackets would end in the wrong order. */
  if (f->inList) fields_list_end(f);
  if (f->ctl->json) json_object_end(&f->ctl->doc);
}

/* The untrusted flag matters only for text output, where it sends the value through the escaping
   writer. */
static void scalar(Fields* f, const char* label, const char* value, size_t length, int untrusted) {
  if (f->inList) fields_list_end(f);
  if (f->ctl->json) {
    json_string_n(&f->ctl->doc, label, value, length);
    return;
  }
  fprintf(f->ctl->out, "\t%s: ", label);
  if (untrusted) {
    text_untrusted(f->ctl->out, value, length);
  } else {
    fwrite(value, 1, length, f->ctl->out);
  }
  fputc('\n', f->ctl->out);
}

void fields_printf(Fields* f, const char* label, const char* format, ...) {
  char value[VALUE_MAX];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(value, sizeof value, format, args);
  va_end(args);
  if (n < 0) n = 0;
  /* vsnprintf returns the length it wanted, not what it stored: 600 characters give n = 600 with
     only 511 in the buffer. */
  if ((size_t)n >= sizeof value) n = (int)sizeof value - 1;
  scalar(f, label, value, (size_t)n, 0);
}

/* Number 0 means that no string was given, while a number with no matching string is shown as a
   bad index. Only text taken from the structure is passed on as untrusted. */
void fields_string(Fields* f, const char* label, u8 number) {
  static const char notSpecified[] = "Not Specified";
  static const char badIndex[] = "<BAD INDEX>";
  if (number == 0) {
    scalar(f, label, notSpecified, sizeof notSpecified - 1, 0);
    return;
  }
  size_t length = 0;
  const char* text = smbios_string(f->data, f->size, number, &length);
  if (text == NULL) {
    scalar(f, label, badIndex, sizeof badIndex - 1, 0);
  } else {
    scalar(f, label, text, length, 1);
  }
}

/* Lists do not nest: starting one ends the one before. In JSON a list is an object with "value"
   (the head, or null) and an "items" array. */
void fields_list_begin(Fields* f, const char* label, const char* head, ...) {
  if (f->inList) fields_list_end(f);
  char value[VALUE_MAX] = "";
  if (head != NULL) {
    va_list args;
    va_start(args, head);
    (void)vsnprintf(value, sizeof value, head, args);
    va_end(args);
  }
  if (f->ctl->json) {
    json_object_begin(&f->ctl->doc, label);
    if (head != NULL) {
      json_string(&f->ctl->doc, "value", value);
    } else {
      json_null(&f->ctl->doc, "value");
    }
    json_array_begin(&f->ctl->doc, "items");
  } else if (head != NULL) {
    fprintf(f->ctl->out, "\t%s: %s\n", label, value);
  } else {
    fprintf(f->ctl->out, "\t%s:\n", label);
  }
  f->inList = 1;
}

/* Does not check for an open list, so fields_list_begin must come first. */
void fields_item(Fields* f, const char* format, ...) {
  char value[VALUE_MAX];
  va_list args;
  va_start(args, format);
  (void)vsnprintf(value, sizeof value, format, args);
  va_end(args);
  if (f->ctl->json) {
    json_string(&f->ctl->doc, NULL, value);
  } else {
    fprintf(f->ctl->out, "\t\t%s\n", value);
  }
}

void fields_list_end(Fields* f) {
  if (!f->inList) return;
  f->inList = 0;
  if (f->ctl->json) {
    json_array_end(&f->ctl->doc);
    json_object_end(&f->ctl->doc);
  }
}

/* Little-endian and without a bounds check; callers must know that the bytes exist. Bytes 34 12
   read as 0x1234. */
u16 fields_word(const Fields* f, unsigned offset) { return (u16)(f->data[offset] | f->data[offset + 1] << 8); }

u32 fields_dword(const Fields* f, unsigned offset) {
  return (u32)fields_word(f, offset) | (u32)fields_word(f, offset + 2) << 16;
}

u64 fields_qword(const Fields* f, unsigned offset) {
  return (u64)fields_dword(f, offset) | (u64)fields_dword(f, offset + 4) << 32;
}

/* Shift is the unit that size is counted in, 0 for bytes and 2 for MB. 1536 with shift 2 splits
   into 512 and 1, which join to "1536 MB"; 2048 splits into 0 and 2 and shows as "2 GB". */
void fields_memory_size(Fields* f, const char* label, u64 size, int shift) {
  static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB", "ZB"};
  /* The size in powers of 1024; it shows in the highest one used, together
   * with the one below when that one is used too (1536 MB, not 1.5 GB). */
  unsigned split[7];
  for (int i = 0; i < 7; ++i) split[i] = (unsigned)((size >> (10 * i)) & 0x3FF);
  int i = 6;
  while (i > 0 && split[i] == 0) --i;
  u64 shown = split[i];
  if (i > 0 && split[i - 1] != 0) {
    --i;
    shown = split[i] + ((u64)split[i + 1] << 10);
  }
  fields_printf(f, label, "%llu %s", (unsigned long long)shown, units[i + shift]);
}

/* The test against first comes before the subtraction, which would wrap for smaller values. A NULL
   name marks a gap in the codes. */
const char* fields_enum(const char* const* names, unsigned count, unsigned first, unsigned value) {
  if (value < first || value - first >= count || names[value - first] == NULL) return fields_out_of_spec;
  return names[value - first];
}

/* names[0] belongs to bit number first, and bits without a name are skipped. */
void fields_bit_items(Fields* f, const char* const* names, unsigned count, unsigned first, u64 mask) {
  for (unsigned i = 0; i < count; ++i) {
    if (names[i] != NULL && (mask >> (first + i) & 1) != 0) fields_item(f, "%s", names[i]);
  }
}

void fields_bit_line(Fields* f, const char* label, const char* const* names, unsigned count, unsigned first, u32 mask) {
  char line[VALUE_MAX] = "";
  size_t used = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (names[i] == NULL || (mask >> (first + i) & 1) == 0) continue;
    int n = snprintf(line + used, sizeof line - used, used > 0 ? " %s" : "%s", names[i]);
    /* Stopping before used grows past the buffer keeps the unsigned subtraction above from
       wrapping. */
    if (n < 0 || (size_t)n >= sizeof line - used) break;
    used += (size_t)n;
  }
  /* A mask of bits none of which has a name shows as nothing. */
  fields_printf(f, label, "%s", mask != 0 ? line : "None");
}

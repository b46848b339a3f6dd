/* smbios list, smbios show: the structure table as the firmware keeps it,
 * and the fields of the types people read most. */
#include <stdlib.h>
#include <string.h>

#include "hexdump.h"
#include "listing_line.h"
#include "smbios_access.h"
#include "safe_text.h"
#include "smbios_decode.h"

/* Lists the firmware's SMBIOS structures in a table, or shows chosen ones decoded or as bytes and
   strings, in text or JSON. Both commands first fetch the table info, whose largest structure size
   sets the size of one buffer that is reused for each structure. Listing goes through the contexts
   that smbios_enumerate returns, while show asks by handle or by type and instance number. In a
   structure, byte 0 is the type, byte 1 the length of the formatted area, and bytes 2 and 3 the
   handle, low byte first; the strings follow the formatted area. */
static const CommandGroup* group(void);

/* Decoded fields are shown for the types that have a decoder, unless the
 * bytes are asked for. */
typedef struct ShowMode {
  int raw;
  /* SMBIOS 3.2 is held as 0x0302, so versions compare correctly as plain numbers. */
  u16 version; /* major << 8 | minor */
} ShowMode;

static int decoded(const ShowMode* mode, const u8* structure) { return !mode->raw && smbios_decodes(structure[0]); }

/* Writes one structure as a JSON object. Bytes and strings are included in any case; decoded
   fields come in addition, where the text output shows them instead. */
static void json_structure(Ctl* ctl, const ShowMode* mode, const u8* structure, u16 size) {
  Json* json = &ctl->doc;
  json_object_begin(json, NULL);
  /* The handle is put together low byte first: 0x00 at 2 and 0x01 at 3 give 0x0100. */
  json_uint(json, "handle", (u32)structure[2] | (u32)structure[3] << 8);
  json_uint(json, "type", structure[0]);
  json_string(json, "name", smbios_type_name(structure[0]));
  json_uint(json, "length", structure[1]);
  json_uint(json, "size", size);
  json_hex(json, "formatted", structure, structure[1]);
  json_array_begin(json, "strings");
  unsigned count = smbios_string_count(structure, size);
  /* Structures refer to their strings by numbers from 1, as 0 means no string, so the loop starts
     at 1 and includes count. */
  for (unsigned n = 1; n <= count; ++n) {
    size_t length = 0;
    const char* text = smbios_string(structure, size, (u8)n, &length);
    json_string_n(json, NULL, text, length);
  }
  json_array_end(json);
  if (decoded(mode, structure)) smbios_decode(ctl, structure, size, mode->version);
  json_object_end(json);
}

static void print_structure(Ctl* ctl, const ShowMode* mode, const u8* structure, u16 size) {
  FILE* out = ctl->out;
  fprintf(out, "Handle 0x%04X, type %u (%s), %u bytes formatted, %u bytes in all\n",
          (unsigned)structure[2] | (unsigned)structure[3] << 8, structure[0], smbios_type_name(structure[0]),
          structure[1], size);
  if (decoded(mode, structure)) {
    smbios_decode(ctl, structure, size, mode->version);
    /* Decoded fields replace the dump in text, so the hex and string part below is reached only
       with --raw or for a type without a decoder. */
    return;
  }
  fprintf(out, "  Formatted area:\n");
  hexdump(out, "    ", structure, structure[1], 0);
  unsigned count = smbios_string_count(structure, size);
  if (count == 0) {
    fprintf(out, "  No strings\n");
    return;
  }
  fprintf(out, "  Strings:\n");
  for (unsigned n = 1; n <= count; ++n) {
    size_t length = 0;
    const char* text = smbios_string(structure, size, (u8)n, &length);
    fprintf(out, "    %u: ", n);
    ctl_put_text_n(out, text, length);
    fputc('\n', out);
  }
}

/* Prints one line or JSON object for each structure. The contexts array belongs to this method
   once smbios_enumerate has succeeded, and is freed on the ways out after that. */
static int list(Ctl* ctl) {
  SMBIOSTableInfo info;
  int code = smbios_table_info(ctl, &info);
  if (code != CTL_EXIT_OK) return code;
  SMBIOSStructCtx* contexts = NULL;
  u32 count = 0;
  code = smbios_enumerate(ctl, &info, &contexts, &count);
  if (code != CTL_EXIT_OK) return code;
  /* malloc(0) may return NULL, which would be taken for lack of memory, so at least one byte is
     asked for. */
  u8* buffer = malloc(info.largestStructSize > 0 ? info.largestStructSize : 1);
  if (buffer == NULL) {
    free(contexts);
    return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "listing the SMBIOS structures");
  }
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "smbios list");
    char version[16];
    snprintf(version, sizeof version, "%u.%u", info.majorVersion, info.minorVersion);
    json_string(&ctl->doc, "version", version);
    json_uint(&ctl->doc, "table_address", info.structTableAddress);
    json_uint(&ctl->doc, "table_length", info.structTableLength);
    json_array_begin(&ctl->doc, "structures");
  } else {
    fprintf(ctl->out, "SMBIOS %u.%u, %u structures, %u bytes at 0x%08X\n", info.majorVersion, info.minorVersion,
            (unsigned)count, info.structTableLength, (unsigned)info.structTableAddress);
    fprintf(ctl->out, "Handle  Type  Length  Size  Name\n");
  }
  for (u32 i = 0; i < count && code == CTL_EXIT_OK; ++i) {
    /* Set afresh on each pass: the call takes the buffer's capacity in size and leaves the
       structure's real size there, which would be too small a limit for a larger structure after
       it. */
    u16 size = info.largestStructSize;
    s32 status = 0;
    code = smbios_by_context(ctl, &contexts[i], buffer, &size, &status);
    if (code != CTL_EXIT_OK) break;
    if (status != 0) {
      /* The handle comes from the context's copy of the header, because the buffer holds nothing
         usable when the read failed. */
      code = ctl_status_error(ctl, status, "reading the structure with handle 0x%04X",
                              (unsigned)contexts[i].header[2] | (unsigned)contexts[i].header[3] << 8);
      break;
    }
    if (ctl->json) {
      json_object_begin(&ctl->doc, NULL);
      json_uint(&ctl->doc, "handle", (u32)buffer[2] | (u32)buffer[3] << 8);
      json_uint(&ctl->doc, "type", buffer[0]);
      json_string(&ctl->doc, "name", smbios_type_name(buffer[0]));
      json_uint(&ctl->doc, "length", buffer[1]);
      json_uint(&ctl->doc, "size", size);
      json_object_end(&ctl->doc);
    } else {
      put_listing_line(ctl->out, (unsigned)buffer[2] | (unsigned)buffer[3] << 8, buffer[0], buffer[1], size,
                       smbios_type_name(buffer[0]));
    }
  }
  /* The document is closed only after a full pass; after an error the code is returned without
     finishing it. */
  if (ctl->json && code == CTL_EXIT_OK) {
    json_array_end(&ctl->doc);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  }
  free(buffer);
  free(contexts);
  return code;
}

/* Shows every structure of a type, or the one with a handle. */
static int show(Ctl* ctl, const char* what, int raw) {
  /* The 0x prefix alone decides: "0x0011" asks for the structure with handle 17, "17" for the
     structures of type 17. */
  int byHandle = what[0] == '0' && (what[1] == 'x' || what[1] == 'X');
  u32 handle = 0;
  /* Stays -1 when a handle was given; the type is then not used. */
  int type = -1;
  if (byHandle) {
    if (!ctl_parse_u32(what, 0xFFFF, &handle)) return ctl_usage_error(ctl, group(), "bad handle '%s'", what);
  } else {
    type = smbios_type_from_text(what);
    if (type < 0) return ctl_usage_error(ctl, group(), "'%s' is no structure type or handle", what);
  }
  SMBIOSTableInfo info;
  int code = smbios_table_info(ctl, &info);
  if (code != CTL_EXIT_OK) return code;
  u8* buffer = malloc(info.largestStructSize > 0 ? info.largestStructSize : 1);
  if (buffer == NULL) return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "reading the structure");
  ShowMode mode = {raw, (u16)(info.majorVersion << 8 | info.minorVersion)};
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "smbios show");
    json_array_begin(&ctl->doc, "structures");
  }
  unsigned shown = 0;
  /* By type, the instance number rises until the firmware has no more: with two structures of type
     17, instances 0 and 1 are shown and 2 ends the walk. By handle there is a single pass. */
  for (u16 instance = 0; code == CTL_EXIT_OK; ++instance) {
    u16 size = info.largestStructSize;
    s32 status = 0;
    code = byHandle ? smbios_by_handle(ctl, (u16)handle, buffer, &size, &status)
                    : smbios_by_type(ctl, (u8)type, instance, buffer, &size, &status);
    if (code != CTL_EXIT_OK) break;
    /* The walk ends with -1 after the last structure of the type. */
    if (status == KTR_FAILED && (shown > 0 || !byHandle)) break;
    if (status != 0) {
      code = byHandle ? ctl_status_error(ctl, status, "no structure with handle 0x%04X", (unsigned)handle)
                      : ctl_status_error(ctl, status, "reading structure %u of type %d", instance, type);
      break;
    }
    if (ctl->json) {
      json_structure(ctl, &mode, buffer, size);
    } else {
      if (shown > 0) fputc('\n', ctl->out);
      print_structure(ctl, &mode, buffer, size);
    }
    ++shown;
    if (byHandle) break;
  }
  free(buffer);
  if (code != CTL_EXIT_OK) return code;
  /* Only a walk by type gets here with nothing shown, as a handle has by now been shown or
     reported; type is therefore a real number in this message. */
  if (shown == 0) {
    return ctl_status_error(ctl, KTR_FAILED, "no structure of type %d (%s)", type, smbios_type_name((u8)type));
  }
  if (ctl->json) {
    json_array_end(&ctl->doc);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  }
  return CTL_EXIT_OK;
}

static int run(Ctl* ctl, int argc, char** argv) {
  if (argc < 2) return ctl_usage_error(ctl, group(), "smbios needs 'list' or 'show'");
  if (strcmp(argv[1], "list") == 0) {
    if (argc != 2) return ctl_usage_error(ctl, group(), "smbios list takes no arguments");
    return list(ctl);
  }
  if (strcmp(argv[1], "show") == 0) {
    /* The flag is 0 or 1 and also shifts the index of the operand: "show --raw 17" has 4 arguments
       with the type in argv[3]. "show 17 --raw" fails the count, because the option is looked for
       only in front. */
    int raw = argc > 2 && strcmp(argv[2], "--raw") == 0;
    if (argc != 3 + raw) return ctl_usage_error(ctl, group(), "smbios show needs one type or handle");
    return show(ctl, argv[2 + raw], raw);
  }
  return ctl_usage_error(ctl, group(), "unknown smbios command '%s'", argv[1]);
}

const CommandGroup ctl_smbios_group = {
    "smbios", "list the SMBIOS structures, show one decoded or with its bytes and strings",
    "smbios list\n"
    "       ktrbasctl [--json] smbios show [--raw] TYPE|HANDLE\n"
    "\n"
    "list   every structure of the table: handle, type, formatted length, size, name\n"
    "show   the structures of a TYPE (a number such as 1, or a name such as system,\n"
    "       bios, processor, memory, slot, tokens) or the one with a HANDLE (a\n"
    "       hexadecimal number such as 0x0100): the header, then for the BIOS (0),\n"
    "       system (1), baseboard (2), chassis (3), processor (4), memory array\n"
    "       (16), memory device (17) and mapped address (19) types the decoded\n"
    "       fields, one \"Label: value\" line each with dmidecode's labels and value\n"
    "       texts (in --json: the \"fields\" member, beside the bytes and strings);\n"
    "       for the other types, or with --raw, the formatted bytes in hex and the\n"
    "       numbered strings\n",
    run};

/* Comes last because the group holds run, and the commands below run need the group for usage
   errors. */
static const CommandGroup* group(void) { return &ctl_smbios_group; }

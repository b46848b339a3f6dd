/* pci list|read|vpd: the machine's PCI functions with their vendor and
 * device names, their configuration space and their vital product data. */
#include <stdlib.h>
#include <string.h>

#include "hexdump.h"
#include "pci_address.h"
#include "pci_names.h"
#include "smbios_access.h"
#include "vpd_parse.h"
#include "safe_text.h"

/* Scans PCI functions, dumps their configuration space and shows their vital product data, by
   filling command blocks that smbios_run carries out. Here run takes --ids out of the arguments
   and opens the name database for the commands that show names; run_commands then checks the
   argument count and the address and calls list, read_config or vpd. Configuration reads go
   through config_read, which keeps two results apart: an exit code for a command that could not be
   run, and a status for one that ran and failed. Multi-byte fields of the configuration header are
   little-endian and are read with le16. */
static const CommandGroup* group(void);

#define PCI_CONFIG_MAX 4096
#define VPD_CAPACITY 32768
#define CAPABILITY_VPD 0x03
#define NAME_MAX_TEXT 256

/* Reads configuration bytes (command 50): exit code, the command's status
 * in *status. */
static int config_read(Ctl* ctl, const PciLocation* at, u32 offset, u32 length, u8* buffer, s32* status) {
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_PCI_CONFIG_READ_ANY);
  block_put32(&block, 8, offset);
  block_put32(&block, 12, length);
  block_put8(&block, 16, at->bus);
  block_put8(&block, 17, at->device);
  block_put8(&block, 18, at->function);
  block_put_pointer(&block, 20, buffer);
  int code = smbios_run(ctl, &block);
  if (code == CTL_EXIT_OK) *status = block.status;
  return code;
}

/* Puts the low byte first: the bytes 86 80 give 0x8086. */
static u16 le16(const u8* p) { return (u16)(p[0] | p[1] << 8); }

/* Whether the function lists a VPD capability. */
static int has_vpd(Ctl* ctl, const PciLocation* at, const u8* header) {
  /* Bit 4 of the status register at 0x06 says that there is a capability list; without it the
     pointer at 0x34 has no meaning. */
  if ((le16(header + 0x06) & 0x10) == 0) return 0;
  /* Capabilities are aligned to four bytes and the low two bits of a pointer are reserved, so they
     are masked off here and at each further step. */
  u8 next = header[0x34] & 0xFC;
  /* Entries lie behind the 64-byte header, so a pointer below 0x40, including the 0 that ends the
     list, stops the walk. The 192 bytes from 0x40 to 0xFF hold at most 48 aligned entries; the
     step limit thus ends a list that loops back on itself. */
  for (int steps = 0; next >= 0x40 && steps < 48; ++steps) {
    u8 capability[2] = {0, 0};
    s32 status = -1;
    /* The first byte is the capability's ID, the second the pointer to the next entry. A read that
       fails counts as no VPD, so the function is still listed. */
    if (config_read(ctl, at, next, 2, capability, &status) != CTL_EXIT_OK || status != 0) return 0;
    if (capability[0] == CAPABILITY_VPD) return 1;
    next = capability[1] & 0xFC;
  }
  return 0;
}

/* A name from the ID database, which is text from outside, and the end
 * of its line. */
static void print_name(FILE* out, const char* name) {
  ctl_put_text(out, name);
  fputc('\n', out);
}

/* The names of the function's vendor and device as JSON members, null
 * where the database has none. */
static void json_names(Ctl* ctl, PciNames* names, u16 vendor, u16 device) {
  /* The two lookups share this buffer, so the vendor's name must be written out before the
     device's is fetched. */
  char buffer[NAME_MAX_TEXT];
  json_string(&ctl->doc, "vendor_name", pci_names_vendor(names, vendor, buffer, sizeof buffer));
  json_string(&ctl->doc, "device_name", pci_names_device(names, vendor, device, buffer, sizeof buffer));
}

/* Prints one function from its header, as a JSON object or a table row. The highest field used
   ends at 0x2F, so the header must hold at least 48 bytes. */
static void print_function(Ctl* ctl, PciNames* names, const PciLocation* at, const u8* header, int vpd) {
  /* Base class, subclass and programming interface sit at 0x0B, 0x0A and 0x09; the bytes 01, 06
     and 01 in that order make 0x010601. */
  u32 classCode = (u32)header[0x0B] << 16 | (u32)header[0x0A] << 8 | header[0x09];
  if (ctl->json) {
    char address[16];
    snprintf(address, sizeof address, "%02x:%02x.%u", at->bus, at->device, at->function);
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "address", address);
    json_uint(&ctl->doc, "vendor_id", le16(header));
    json_uint(&ctl->doc, "device_id", le16(header + 2));
    json_uint(&ctl->doc, "class_code", classCode);
    json_uint(&ctl->doc, "revision", header[0x08]);
    json_uint(&ctl->doc, "subsystem_vendor_id", le16(header + 0x2C));
    json_uint(&ctl->doc, "subsystem_id", le16(header + 0x2E));
    json_bool(&ctl->doc, "vpd", vpd);
    json_names(ctl, names, le16(header), le16(header + 2));
    json_object_end(&ctl->doc);
  } else {
    char name[NAME_MAX_TEXT];
    fprintf(ctl->out, "%02x:%02x.%u  %04x:%04x  %06x  %02x   %-3s  ", at->bus, at->device, at->function,
            le16(header), le16(header + 2), (unsigned)classCode, header[0x08], vpd ? "yes" : "no");
    print_name(ctl->out, pci_names_text(names, le16(header), le16(header + 2), name, sizeof name));
  }
}

/* Tries the addresses of all 256 buses, printing each function as it is found instead of
   collecting them first. */
static int list(Ctl* ctl, PciNames* names) {
  /* Known before the first line is printed: a machine without the device
   * prints nothing on stdout. */
  if (!IsModuleDeviceAttached()) return ctl_no_device(ctl, "KTRBASSMBIOSCommand");
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "pci list");
    json_array_begin(&ctl->doc, "functions");
  } else {
    fprintf(ctl->out, "Address  Vendor:Device  Class  Rev  VPD  Name\n");
  }
  unsigned found = 0;
  /* The counters are wider than the u8 fields they fill: a u8 bus would wrap from 255 to 0 and
     never reach 256. */
  for (unsigned bus = 0; bus < 256; ++bus) {
    for (unsigned device = 0; device < 32; ++device) {
      for (unsigned function = 0; function < 8; ++function) {
        PciLocation at = {(u8)bus, (u8)device, (u8)function};
        /* Cleared for each address, so bytes of the function before cannot be taken for this
           one's. */
        u8 header[64] = {0};
        s32 status = -1;
        int code = config_read(ctl, &at, 0, sizeof header, header, &status);
        /* A command that could not be run ends the scan; a failing status only marks this address
           as empty. */
        if (code != CTL_EXIT_OK) return code;
        /* A vendor ID of 0xFFFF is what a read of an absent function returns. 0 is no vendor
           either, and is also what the cleared header holds if nothing was written to it. */
        int present = status == 0 && le16(header) != 0xFFFF && le16(header) != 0;
        if (present) {
          print_function(ctl, names, &at, header, has_vpd(ctl, &at, header));
          ++found;
        }
        /* Only a multi-function device has functions after the first. */
        if (function == 0 && (!present || (header[0x0E] & 0x80) == 0)) break;
      }
    }
  }
  if (ctl->json) {
    json_array_end(&ctl->doc);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else if (found == 0) {
    fprintf(ctl->out, "(no PCI functions could be read)\n");
  }
  return CTL_EXIT_OK;
}

/* Dumps a range of one function's configuration space, headed by its names. The offset is argv[3]
   and the length argv[4], both optional. */
static int read_config(Ctl* ctl, PciNames* names, int argc, char** argv, const PciLocation* at) {
  u32 offset = 0, length = 256;
  if (argc > 3 && !ctl_parse_u32(argv[3], PCI_CONFIG_MAX - 1, &offset)) {
    return ctl_usage_error(ctl, group(), "bad offset '%s' (0 to 0xfff)", argv[3]);
  }
  if (argc > 4 && (!ctl_parse_u32(argv[4], PCI_CONFIG_MAX, &length) || length == 0)) {
    return ctl_usage_error(ctl, group(), "bad length '%s' (1 to 4096)", argv[4]);
  }
  /* Without a LENGTH the read stops at the end of the first 256 bytes: offset 0x40 gives 256 - 64
     = 192 bytes. From 0x100 on nothing is left of them, and one byte is read. */
  if (argc <= 4 && offset + length > 256) length = offset < 256 ? 256 - offset : 1;
  /* The sum is at most 4095 + 4096, so it cannot overflow. Offset 0xfff with length 1 just fits;
     with length 2 it is refused. */
  if (offset + length > PCI_CONFIG_MAX) return ctl_usage_error(ctl, group(), "the range ends past 0x1000");
  u8 buffer[PCI_CONFIG_MAX];
  s32 status = -1;
  int code = config_read(ctl, at, offset, length, buffer, &status);
  if (code != CTL_EXIT_OK) return code;
  if (status != 0) {
    return ctl_status_error(ctl, status, "reading the configuration space of %02x:%02x.%u", at->bus, at->device,
                            at->function);
  }
  /* The IDs, for the names: from the bytes read when they hold them. */
  u8 ids[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (offset == 0 && length >= 4) {
    memcpy(ids, buffer, sizeof ids);
  } else {
    /* This status is not checked: the IDs serve only the heading, and the bytes asked for have
       already been read. */
    s32 idStatus = -1;
    code = config_read(ctl, at, 0, sizeof ids, ids, &idStatus);
    if (code != CTL_EXIT_OK) return code;
  }
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "pci read");
    /* JSON repeats the address as it was typed, while the text output below formats it anew from
       the parsed numbers. */
    json_string(&ctl->doc, "address", argv[2]);
    json_uint(&ctl->doc, "vendor_id", le16(ids));
    json_uint(&ctl->doc, "device_id", le16(ids + 2));
    json_names(ctl, names, le16(ids), le16(ids + 2));
    json_uint(&ctl->doc, "offset", offset);
    json_uint(&ctl->doc, "length", length);
    json_hex(&ctl->doc, "bytes", buffer, length);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    char name[NAME_MAX_TEXT];
    fprintf(ctl->out, "%02x:%02x.%u ", at->bus, at->device, at->function);
    print_name(ctl->out, pci_names_text(names, le16(ids), le16(ids + 2), name, sizeof name));
    hexdump(ctl->out, "", buffer, length, offset);
  }
  return CTL_EXIT_OK;
}

/* Reads a function's vital product data into a heap buffer, has it parsed and prints identifier,
   fields and checksum result. Once allocated, the buffer is freed on both the failing and the
   successful way out. */
static int vpd(Ctl* ctl, const PciLocation* at, const char* address) {
  u8* buffer = malloc(VPD_CAPACITY);
  if (buffer == NULL) return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "reading the vital product data");
  SMBIOSCmdBlock block;
  block_start(&block, SMBIOS_CMD_PCI_VPD);
  block_put8(&block, 8, at->bus);
  block_put8(&block, 9, at->device);
  block_put8(&block, 10, at->function);
  /* The field at 12 works both ways: it goes in as the buffer's capacity and comes back as the
     number of bytes delivered. */
  block_put32(&block, 12, VPD_CAPACITY);
  block_put_pointer(&block, 16, buffer);
  int code = smbios_run(ctl, &block);
  if (code == CTL_EXIT_OK && block.status != 0) {
    /* The error's exit code goes into code, so that a failed run and a failed status share the
       cleanup below. */
    code = ctl_status_error(ctl, block.status, "reading the vital product data of %s", address);
  }
  if (code != CTL_EXIT_OK) {
    free(buffer);
    return code;
  }
  u32 length = block_get32(&block, 12);
  /* The length comes from the answer, so it is held to the buffer's size before parsing and
     dumping rely on it. */
  if (length > VPD_CAPACITY) length = VPD_CAPACITY;
  VpdInfo info;
  vpd_parse(buffer, length, &info);
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "pci vpd");
    json_string(&ctl->doc, "address", address);
    json_uint(&ctl->doc, "length", length);
    if (info.identifier != NULL) {
      /* Identifier and values carry their length and are not taken to be terminated strings, hence
         the _n calls. */
      json_string_n(&ctl->doc, "identifier", (const char*)info.identifier, info.identifierLength);
    } else {
      json_null(&ctl->doc, "identifier");
    }
    json_array_begin(&ctl->doc, "fields");
    for (unsigned i = 0; i < info.fieldCount; ++i) {
      json_object_begin(&ctl->doc, NULL);
      json_string(&ctl->doc, "keyword", info.fields[i].keyword);
      json_string_n(&ctl->doc, "value", (const char*)info.fields[i].value, info.fields[i].length);
      json_bool(&ctl->doc, "writable", info.fields[i].writable);
      json_object_end(&ctl->doc);
    }
    json_array_end(&ctl->doc);
    /* Data without a checksum gives null, which keeps it apart from a false for one that does not
       match. */
    if (info.hasChecksum) {
      json_bool(&ctl->doc, "checksum_good", info.checksumGood);
    } else {
      json_null(&ctl->doc, "checksum_good");
    }
    json_hex(&ctl->doc, "bytes", buffer, length);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
  } else {
    fprintf(ctl->out, "%s: %u bytes of vital product data\n", address, (unsigned)length);
    if (info.identifier != NULL) {
      fputs("  Identifier: ", ctl->out);
      ctl_put_text_n(ctl->out, (const char*)info.identifier, info.identifierLength);
      fputc('\n', ctl->out);
    }
    for (unsigned i = 0; i < info.fieldCount; ++i) {
      /* Keywords and values are the device's bytes. */
      fputs("  ", ctl->out);
      ctl_put_text(ctl->out, info.fields[i].keyword);
      fputs(": ", ctl->out);
      ctl_put_text_n(ctl->out, (const char*)info.fields[i].value, info.fields[i].length);
      fprintf(ctl->out, "%s\n", info.fields[i].writable ? " (writable)" : "");
    }
    if (info.hasChecksum) fprintf(ctl->out, "  Checksum: %s\n", info.checksumGood ? "good" : "wrong");
    if (!info.complete) fprintf(ctl->out, "  (no end tag: the data may be cut short)\n");
  }
  free(buffer);
  return CTL_EXIT_OK;
}

static int run_commands(Ctl* ctl, PciNames* names, int argc, char** argv);

static int run(Ctl* ctl, int argc, char** argv) {
  /* --ids FILE (or --ids=FILE) anywhere after the group's name; the rest
   * keeps its order. */
  const char* idFile = NULL;
  int kept = 0;
  /* Arguments other than --ids are moved down in place; kept never passes i, so none is
     overwritten before it is read. "pci --ids F list" becomes "pci list" with kept at 2. Index 0,
     the group's name, is not tried as an option. */
  for (int i = 0; i < argc; ++i) {
    int missing = 0;
    const char* value = i > 0 ? ctl_option_value(argc, argv, &i, "--ids", &missing) : NULL;
    if (missing) return ctl_usage_error(ctl, group(), "--ids needs a file");
    if (value != NULL) {
      idFile = value;
    } else {
      argv[kept++] = argv[i];
    }
  }
  /* Must come before the look at argv[1] below, which after the moving is the command only if at
     least two arguments were kept. */
  if (kept < 2) return ctl_usage_error(ctl, group(), "pci needs 'list', 'read' or 'vpd'");
  /* The database is read only for the commands that show names. */
  PciNames* names = NULL;
  if (strcmp(argv[1], "list") == 0 || strcmp(argv[1], "read") == 0) {
    names = pci_names_open(ctl, idFile);
    /* NULL is reported as lack of memory, not as a missing database: without one the commands
       still run and show numbers. */
    if (names == NULL) return ctl_status_error(ctl, KTR_OUT_OF_MEMORY, "opening the PCI ID database");
  }
  /* The count passed on is kept, not argc, as the slots behind it still hold old arguments. For
     vpd and for an unknown command names is NULL here, and the close below gets it too. */
  int code = run_commands(ctl, names, kept, argv);
  pci_names_close(names);
  return code;
}

/* Checks the arguments that are left and calls the command. Past the second test only read and vpd
   remain, so isRead alone tells them apart: read takes 3 to 5 arguments, vpd exactly 3. */
static int run_commands(Ctl* ctl, PciNames* names, int argc, char** argv) {
  if (strcmp(argv[1], "list") == 0) {
    if (argc != 2) return ctl_usage_error(ctl, group(), "pci list takes no arguments");
    return list(ctl, names);
  }
  int isRead = strcmp(argv[1], "read") == 0;
  if (!isRead && strcmp(argv[1], "vpd") != 0) return ctl_usage_error(ctl, group(), "unknown pci command '%s'", argv[1]);
  if (argc < 3 || argc > (isRead ? 5 : 3)) {
    return ctl_usage_error(ctl, group(), isRead ? "pci read needs BB:DD.F [OFFSET [LENGTH]]" : "pci vpd needs BB:DD.F");
  }
  PciLocation at;
  if (!pci_parse_location(argv[2], &at)) return ctl_usage_error(ctl, group(), "bad PCI address '%s'", argv[2]);
  return isRead ? read_config(ctl, names, argc, argv, &at) : vpd(ctl, &at, argv[2]);
}

const CommandGroup ctl_pci_group = {
    "pci", "list PCI functions with their names, read configuration space or vital product data",
    "pci list [--ids FILE]\n"
    "       ktrbasctl [--json] pci read BB:DD.F [OFFSET [LENGTH]] [--ids FILE]\n"
    "       ktrbasctl [--json] pci vpd BB:DD.F\n"
    "\n"
    "list   every function found on buses 00 to ff: address, IDs, class code,\n"
    "       revision, whether it offers vital product data, and the vendor and\n"
    "       device names as lspci shows them\n"
    "read   the function's names, then LENGTH bytes of configuration space from\n"
    "       OFFSET (default: the first 256 bytes), in hex; BB:DD.F is the bus,\n"
    "       device and function in hexadecimal\n"
    "vpd    the function's vital product data: identifier string and fields\n"
    "\n"
    "Names come from the system's PCI ID database (the pci.ids package), or from\n"
    "FILE with --ids; without a database the IDs are shown as numbers.\n",
    run};

/* Stands after the group it returns; the declaration at the top lets the commands above name the
   group in their usage errors. */
static const CommandGroup* group(void) { return &ctl_pci_group; }

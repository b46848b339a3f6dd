/* Type 0: the BIOS, its place and size, what it supports, its releases. */
#include "smbios_decode.h"

static const char* const characteristics[] = {
    /* bits 4 to 31 of the characteristics */
    "ISA is supported",
    "MCA is supported",
    "EISA is supported",
    "PCI is supported",
    "PC Card (PCMCIA) is supported",
    "PNP is supported",
    "APM is supported",
    "BIOS is upgradeable",
    "BIOS shadowing is allowed",
    "VLB is supported",
    "ESCD support is available",
    "Boot from CD is supported",
    "Selectable boot is supported",
    "BIOS ROM is socketed",
    "Boot from PC Card (PCMCIA) is supported",
    "EDD is supported",
    "Japanese floppy for NEC 9800 1.2 MB is supported (int 13h)",
    "Japanese floppy for Toshiba 1.2 MB is supported (int 13h)",
    "5.25\"/360 kB floppy services are supported (int 13h)",
    "5.25\"/1.2 MB floppy services are supported (int 13h)",
    "3.5\"/720 kB floppy services are supported (int 13h)",
    "3.5\"/2.88 MB floppy services are supported (int 13h)",
    "Print screen service is supported (int 5h)",
    "8042 keyboard services are supported (int 9h)",
    "Serial services are supported (int 14h)",
    "Printer services are supported (int 17h)",
    "CGA/mono video services are supported (int 10h)",
    "NEC PC-98"};

static const char* const extension1[] = {
    "ACPI is supported",           "USB legacy is supported",   "AGP is supported",
    "I2O boot is supported",       "LS-120 boot is supported",  "ATAPI Zip drive boot is supported",
    "IEEE 1394 boot is supported", "Smart battery is supported"};

static const char* const extension2[] = {
    "BIOS boot specification is supported", "Function key-initiated network boot is supported",
    "Targeted content distribution is supported", "UEFI is supported", "System is a virtual machine",
    "Manufacturing mode is supported", "Manufacturing mode is enabled"};

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static void rom_size(Fields* f) {
  static const char* const units[] = {"MB", "GB", fields_out_of_spec, fields_out_of_spec};
  u8 code = f->data[0x09];
  if (code != 0xFF) {
    fields_memory_size(f, "ROM Size", (u64)(code + 1) << 6, 1);
    return;
  }
  /* The extended size; a structure too short to hold it means 16 MB. */
  u16 extended = FIELDS_LENGTH(f) < 0x1A ? 16 : fields_word(f, 0x18);
  fields_printf(f, "ROM Size", "%u %s", extended & 0x3FFFu, units[extended >> 14]);
}

void decode_bios(Fields* f) {
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x12) return;
  fields_string(f, "Vendor", f->data[0x04]);
  fields_string(f, "Version", f->data[0x05]);
  fields_string(f, "Release Date", f->data[0x08]);
  u16 segment = fields_word(f, 0x06);
  /* A segment of 0 is a BIOS without a place below 1 MB (UEFI). */
  if (segment != 0) {
    fields_printf(f, "Address", "0x%04X0", segment);
    u32 runtime = (0x10000u - segment) << 4;
    if ((runtime & 0x3FF) != 0) {
      fields_printf(f, "Runtime Size", "%u bytes", (unsigned)runtime);
    } else {
      fields_printf(f, "Runtime Size", "%u kB", (unsigned)(runtime >> 10));
    }
  }
  rom_size(f);
  fields_list_begin(f, "Characteristics", NULL);
  u64 bits = fields_qword(f, 0x0A);
  if ((bits & (1u << 3)) != 0) {
    fields_item(f, "BIOS characteristics not supported");
  } else {
    fields_bit_items(f, characteristics, COUNT(characteristics), 4, bits & 0xFFFFFFFFu);
  }
  if (length >= 0x13) fields_bit_items(f, extension1, COUNT(extension1), 0, f->data[0x12]);
  if (length >= 0x14) fields_bit_items(f, extension2, COUNT(extension2), 0, f->data[0x13]);
  fields_list_end(f);
  if (length < 0x18) return;
  if (f->data[0x14] != 0xFF && f->data[0x15] != 0xFF) {
    fields_printf(f, "BIOS Revision", "%u.%u", f->data[0x14], f->data[0x15]);
  }
  if (f->data[0x16] != 0xFF && f->data[0x17] != 0xFF) {
    fields_printf(f, "Firmware Revision", "%u.%u", f->data[0x16], f->data[0x17]);
  }
}

/* Type 17: a memory device (a module or its socket), its size, kind,
 * speeds, maker and, on newer tables, its persistent-memory sizes. */
#include "smbios_decode.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static void width(Fields* f, const char* label, u16 bits) {
  /* 0 when no module is present. */
  if (bits == 0 || bits == 0xFFFF) {
    fields_printf(f, label, "Unknown");
  } else {
    fields_printf(f, label, "%u bits", bits);
  }
}

static void size(Fields* f) {
  u16 code = fields_word(f, 0x0C);
  if (FIELDS_LENGTH(f) >= 0x20 && code == 0x7FFF) {
    /* The extended size, in MB. */
    u32 mb = fields_dword(f, 0x1C) & 0x7FFFFFFFu;
    if ((mb & 0x3FF) != 0) {
      fields_printf(f, "Size", "%u MB", (unsigned)mb);
    } else if ((mb & 0xFFC00) != 0) {
      fields_printf(f, "Size", "%u GB", (unsigned)(mb >> 10));
    } else {
      fields_printf(f, "Size", "%u TB", (unsigned)(mb >> 20));
    }
    return;
  }
  if (code == 0) {
    fields_printf(f, "Size", "No Module Installed");
  } else if (code == 0xFFFF) {
    fields_printf(f, "Size", "Unknown");
  } else {
    /* Bit 15 set: the size is in kB, else in MB. */
    u64 kb = code & 0x7FFFu;
    if ((code & 0x8000) == 0) kb <<= 10;
    fields_memory_size(f, "Size", kb, 1);
  }
}

/* A speed word, with the double word that stands in for 0xFFFF. */
static void speed(Fields* f, const char* label, u16 code, u32 extended) {
  u32 shown = code == 0xFFFF ? extended : code;
  if (shown == 0) {
    fields_printf(f, label, "Unknown");
  } else {
    fields_printf(f, label, "%u MT/s", (unsigned)shown);
  }
}

static void millivolts(Fields* f, const char* label, u16 mv) {
  if (mv == 0) {
    fields_printf(f, label, "Unknown");
  } else if (mv % 100 == 0) {
    fields_printf(f, label, "%u.%u V", mv / 1000u, mv % 1000u / 100u);
  } else {
    /* The shortest form: 1.35 V, 1.025 V. */
    unsigned fraction = mv % 1000u, digits = 3;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    fields_printf(f, label, "%u.%0*u V", mv / 1000u, (int)digits, fraction);
  }
}

static void maker_id(Fields* f, const char* label, u16 code) {
  if (code == 0) {
    fields_printf(f, label, "Unknown");
  } else {
    fields_printf(f, label, "Bank %u, Hex 0x%02X", (code & 0x7Fu) + 1, (unsigned)(code >> 8));
  }
}

static void product_id(Fields* f, const char* label, u16 code) {
  if (code == 0) {
    fields_printf(f, label, "Unknown");
  } else {
    fields_printf(f, label, "0x%04X", code);
  }
}

static void region_size(Fields* f, const char* label, u64 bytes) {
  if (bytes == ~(u64)0) {
    fields_printf(f, label, "Unknown");
  } else if (bytes == 0) {
    fields_printf(f, label, "None");
  } else {
    fields_memory_size(f, label, bytes, 0);
  }
}

static void persistent_fields(Fields* f) {
  static const char* const technologies[] = {
      "Other", "Unknown", "DRAM", "NVDIMM-N", "NVDIMM-F", "NVDIMM-P", "Intel Optane DC persistent memory"};
  static const char* const modes[] = {"Other", "Unknown", "Volatile memory", "Byte-accessible persistent memory",
                                      "Block-accessible persistent memory"};
  u8 length = FIELDS_LENGTH(f);
  fields_printf(f, "Memory Technology", "%s", FIELDS_ENUM(technologies, 1, f->data[0x28]));
  fields_bit_line(f, "Memory Operating Mode Capability", modes, COUNT(modes), 1, fields_word(f, 0x29) & 0xFFFEu);
  fields_string(f, "Firmware Version", f->data[0x2B]);
  maker_id(f, "Module Manufacturer ID", fields_word(f, 0x2C));
  product_id(f, "Module Product ID", fields_word(f, 0x2E));
  maker_id(f, "Memory Subsystem Controller Manufacturer ID", fields_word(f, 0x30));
  product_id(f, "Memory Subsystem Controller Product ID", fields_word(f, 0x32));
  if (length < 0x3C) return;
  region_size(f, "Non-Volatile Size", fields_qword(f, 0x34));
  if (length < 0x44) return;
  region_size(f, "Volatile Size", fields_qword(f, 0x3C));
  if (length < 0x4C) return;
  region_size(f, "Cache Size", fields_qword(f, 0x44));
  if (length < 0x54) return;
  region_size(f, "Logical Size", fields_qword(f, 0x4C));
}

void decode_memory_device(Fields* f) {
  static const char* const forms[] = {
      "Other", "Unknown", "SIMM",         "SIP",  "Chip",   "DIP",   "ZIP",     "Proprietary Card",
      "DIMM",  "TSOP",    "Row Of Chips", "RIMM", "SODIMM", "SRIMM", "FB-DIMM", "Die"};
  static const char* const types[] = {"Other",
                                      "Unknown",
                                      "DRAM",
                                      "EDRAM",
                                      "VRAM",
                                      "SRAM",
                                      "RAM",
                                      "ROM",
                                      "Flash",
                                      "EEPROM",
                                      "FEPROM",
                                      "EPROM",
                                      "CDRAM",
                                      "3DRAM",
                                      "SDRAM",
                                      "SGRAM",
                                      "RDRAM",
                                      "DDR",
                                      "DDR2",
                                      "DDR2 FB-DIMM",
                                      "Reserved",
                                      "Reserved",
                                      "Reserved",
                                      "DDR3",
                                      "FBD2",
                                      "DDR4",
                                      "LPDDR",
                                      "LPDDR2",
                                      "LPDDR3",
                                      "LPDDR4",
                                      "Logical non-volatile device",
                                      "HBM",
                                      "HBM2",
                                      "DDR5",
                                      "LPDDR5",
                                      "HBM3"};
  static const char* const details[] = {"Other",
                                        "Unknown",
                                        "Fast-paged",
                                        "Static Column",
                                        "Pseudo-static",
                                        "RAMBus",
                                        "Synchronous",
                                        "CMOS",
                                        "EDO",
                                        "Window DRAM",
                                        "Cache DRAM",
                                        "Non-Volatile",
                                        "Registered (Buffered)",
                                        "Unbuffered (Unregistered)",
                                        "LRDIMM"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x15) return;
  fields_printf(f, "Array Handle", "0x%04X", fields_word(f, 0x04));
  decode_error_handle(f, fields_word(f, 0x06));
  width(f, "Total Width", fields_word(f, 0x08));
  width(f, "Data Width", fields_word(f, 0x0A));
  size(f);
  fields_printf(f, "Form Factor", "%s", FIELDS_ENUM(forms, 1, f->data[0x0E]));
  u8 set = f->data[0x0F];
  if (set == 0) {
    fields_printf(f, "Set", "None");
  } else if (set == 0xFF) {
    fields_printf(f, "Set", "Unknown");
  } else {
    fields_printf(f, "Set", "%u", set);
  }
  fields_string(f, "Locator", f->data[0x10]);
  fields_string(f, "Bank Locator", f->data[0x11]);
  fields_printf(f, "Type", "%s", FIELDS_ENUM(types, 1, f->data[0x12]));
  fields_bit_line(f, "Type Detail", details, COUNT(details), 1, fields_word(f, 0x13) & 0xFFFEu);
  if (length < 0x17) return;
  /* An empty socket: the rest describes no module. */
  if (fields_word(f, 0x0C) == 0) return;
  int extendedSpeeds = length >= 0x5C;
  speed(f, "Speed", fields_word(f, 0x15), extendedSpeeds ? fields_dword(f, 0x54) : 0);
  if (length < 0x1B) return;
  fields_string(f, "Manufacturer", f->data[0x17]);
  fields_string(f, "Serial Number", f->data[0x18]);
  fields_string(f, "Asset Tag", f->data[0x19]);
  fields_string(f, "Part Number", f->data[0x1A]);
  if (length < 0x1C) return;
  if ((f->data[0x1B] & 0x0F) == 0) {
    fields_printf(f, "Rank", "Unknown");
  } else {
    fields_printf(f, "Rank", "%u", f->data[0x1B] & 0x0Fu);
  }
  if (length < 0x22) return;
  speed(f, "Configured Memory Speed", fields_word(f, 0x20), extendedSpeeds ? fields_dword(f, 0x58) : 0);
  if (length < 0x28) return;
  millivolts(f, "Minimum Voltage", fields_word(f, 0x22));
  millivolts(f, "Maximum Voltage", fields_word(f, 0x24));
  millivolts(f, "Configured Voltage", fields_word(f, 0x26));
  if (length < 0x34) return;
  persistent_fields(f);
}

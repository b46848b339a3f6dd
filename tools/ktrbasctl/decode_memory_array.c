/* Types 16 and 19: a memory array, its capacity and the address ranges
 * it is mapped at. */
#include "smbios_decode.h"

static const char* array_location(u8 code) {
  static const char* const locations[] = {"Other",
                                          "Unknown",
                                          "System Board Or Motherboard",
                                          "ISA Add-on Card",
                                          "EISA Add-on Card",
                                          "PCI Add-on Card",
                                          "MCA Add-on Card",
                                          "PCMCIA Add-on Card",
                                          "Proprietary Add-on Card",
                                          "NuBus"};
  static const char* const locations0xA0[] = {"PC-98/C20 Add-on Card", "PC-98/C24 Add-on Card", "PC-98/E Add-on Card",
                                              "PC-98/Local Bus Add-on Card", "CXL Flexbus 1.0"};
  return code >= 0xA0 ? FIELDS_ENUM(locations0xA0, 0xA0, code) : FIELDS_ENUM(locations, 1, code);
}

void decode_error_handle(Fields* f, u16 handle) {
  if (handle == 0xFFFE) {
    fields_printf(f, "Error Information Handle", "Not Provided");
  } else if (handle == 0xFFFF) {
    fields_printf(f, "Error Information Handle", "No Error");
  } else {
    fields_printf(f, "Error Information Handle", "0x%04X", handle);
  }
}

void decode_memory_array(Fields* f) {
  static const char* const uses[] = {"Other",        "Unknown",          "System Memory", "Video Memory",
                                     "Flash Memory", "Non-volatile RAM", "Cache Memory"};
  static const char* const corrections[] = {"Other",          "Unknown",       "None", "Parity",
                                            "Single-bit ECC", "Multi-bit ECC", "CRC"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x0F) return;
  fields_printf(f, "Location", "%s", array_location(f->data[0x04]));
  fields_printf(f, "Use", "%s", FIELDS_ENUM(uses, 1, f->data[0x05]));
  fields_printf(f, "Error Correction Type", "%s", FIELDS_ENUM(corrections, 1, f->data[0x06]));
  u32 capacity = fields_dword(f, 0x07);
  /* 0x80000000 kB: the capacity is the byte count at 0x0F (from 2.7). */
  if (capacity == 0x80000000u) {
    if (length < 0x17) {
      fields_printf(f, "Maximum Capacity", "Unknown");
    } else {
      fields_memory_size(f, "Maximum Capacity", fields_qword(f, 0x0F), 0);
    }
  } else {
    fields_memory_size(f, "Maximum Capacity", capacity, 1);
  }
  decode_error_handle(f, fields_word(f, 0x0B));
  fields_printf(f, "Number Of Devices", "%u", fields_word(f, 0x0D));
}

void decode_mapped_address(Fields* f) {
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x0F) return;
  u32 start = fields_dword(f, 0x04), end = fields_dword(f, 0x08);
  /* A start of 0xFFFFFFFF: the byte addresses at 0x0F and 0x17 (from 2.7). */
  if (length >= 0x1F && start == 0xFFFFFFFFu) {
    u64 first = fields_qword(f, 0x0F), last = fields_qword(f, 0x17);
    fields_printf(f, "Starting Address", "0x%08X%08X", (unsigned)(first >> 32), (unsigned)first);
    fields_printf(f, "Ending Address", "0x%08X%08X", (unsigned)(last >> 32), (unsigned)last);
    if (first == last) {
      fields_printf(f, "Range Size", "Invalid");
    } else {
      fields_memory_size(f, "Range Size", last - first + 1, 0);
    }
  } else {
    /* Addresses in kB. */
    fields_printf(f, "Starting Address", "0x%08X%03X", (unsigned)(start >> 2), (unsigned)(start & 0x3) << 10);
    fields_printf(f, "Ending Address", "0x%08X%03X", (unsigned)(end >> 2), ((unsigned)(end & 0x3) << 10) + 0x3FF);
    u32 size = end - start + 1;
    if (size == 0) {
      fields_printf(f, "Range Size", "Invalid");
    } else {
      fields_memory_size(f, "Range Size", size, 1);
    }
  }
  fields_printf(f, "Physical Array Handle", "0x%04X", fields_word(f, 0x0C));
  fields_printf(f, "Partition Width", "%u", f->data[0x0E]);
}

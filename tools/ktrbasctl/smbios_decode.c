/*
 * Turns one raw structure into labelled fields. smbios_decode picks a decoder by the structure's
 * type byte, opens the field output, lets the decoder write through the shared Fields state and
 * closes the output again. The remaining functions help the decoders with texts that more than one
 * place can use.
 */
#include "smbios_decode.h"

typedef void (*Decoder)(Fields* f);

typedef struct TypeDecoder {
  u8 type;
  Decoder decode;
} TypeDecoder;

/* The only place that ties a type to its decoder: smbios_decodes and smbios_decode both search it,
   so adding a row here changes both answers together. */
static const TypeDecoder decoders[] = {
    {0, decode_bios},      {1, decode_system},        {2, decode_baseboard},      {3, decode_chassis},
    {4, decode_processor}, {16, decode_memory_array}, {17, decode_memory_device}, {19, decode_mapped_address},
};

static Decoder decoder_of(u8 type) {
  for (size_t i = 0; i < sizeof decoders / sizeof decoders[0]; ++i) {
    if (decoders[i].type == type) return decoders[i].decode;
  }
  return NULL;
}

int smbios_decodes(u8 type) { return decoder_of(type) != NULL; }

void smbios_decode(Ctl* ctl, const u8* structure, u16 size, u16 version) {
  Decoder decode = decoder_of(structure[0]);
  /* Nothing is written for a structure that fails these checks, not even an empty "fields" object.
     Byte 1 is the formatted length: it must cover the 4-byte header and stay within size. A
     structure of 40 bytes that claims a length of 60 is therefore skipped. */
  if (decode == NULL || size < 4 || structure[1] < 4 || structure[1] > size) return;
  Fields f;
  /* The whole size is passed, not just the formatted length, because fields_string has to reach
     the strings behind the formatted area. */
  fields_begin(&f, ctl, structure, size, version);
  decode(&f);
  fields_end(&f);
}

/* The position in the array is the type number, from 0 for "BIOS" to 46 for "String Property". A
   name inserted or removed in the middle would shift every later type, so new ones go at the end,
   in order. */
const char* decode_type_short_name(u8 type) {
  static const char* const names[] = {"BIOS",
                                      "System",
                                      "Base Board",
                                      "Chassis",
                                      "Processor",
                                      "Memory Controller",
                                      "Memory Module",
                                      "Cache",
                                      "Port Connector",
                                      "System Slots",
                                      "On Board Devices",
                                      "OEM Strings",
                                      "System Configuration Options",
                                      "BIOS Language",
                                      "Group Associations",
                                      "System Event Log",
                                      "Physical Memory Array",
                                      "Memory Device",
                                      "32-bit Memory Error",
                                      "Memory Array Mapped Address",
                                      "Memory Device Mapped Address",
                                      "Built-in Pointing Device",
                                      "Portable Battery",
                                      "System Reset",
                                      "Hardware Security",
                                      "System Power Controls",
                                      "Voltage Probe",
                                      "Cooling Device",
                                      "Temperature Probe",
                                      "Electrical Current Probe",
                                      "Out-of-band Remote Access",
                                      "Boot Integrity Services",
                                      "System Boot",
                                      "64-bit Memory Error",
                                      "Management Device",
                                      "Management Device Component",
                                      "Management Device Threshold Data",
                                      "Memory Channel",
                                      "IPMI Device",
                                      "Power Supply",
                                      "Additional Information",
                                      "Onboard Device",
                                      "Management Controller Host Interface",
                                      "TPM Device",
                                      "Processor",
                                      "Firmware",
                                      "String Property"};
  return FIELDS_ENUM(names, 0, type);
}

/* The four bytes are string numbers, not text; fields_string looks each one up. No length is
   checked here, and smbios_decode guarantees only 4 formatted bytes, so the caller must first make
   sure that the formatted area has at least 8. */
void decode_identity_strings(Fields* f) {
  fields_string(f, "Manufacturer", f->data[0x04]);
  fields_string(f, "Product Name", f->data[0x05]);
  fields_string(f, "Version", f->data[0x06]);
  fields_string(f, "Serial Number", f->data[0x07]);
}

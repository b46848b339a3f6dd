/* Type 1: the system's maker, product, serial number and UUID. */
#include "smbios_decode.h"

static void uuid(Fields* f, const u8* p) {
  int allOnes = 1, allZeros = 1;
  for (int i = 0; i < 16; ++i) {
    if (p[i] != 0xFF) allOnes = 0;
    if (p[i] != 0x00) allZeros = 0;
  }
  if (allOnes) {
    fields_printf(f, "UUID", "Not Present");
    return;
  }
  if (allZeros) {
    fields_printf(f, "UUID", "Not Settable");
    return;
  }
  /* From 2.6 on, the first three fields are little-endian; older tables
   * are read in the network order they were mostly written in. */
  if (f->version >= 0x0206) {
    fields_printf(f, "UUID", "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", p[3], p[2], p[1],
                  p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  } else {
    fields_printf(f, "UUID", "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", p[0], p[1], p[2],
                  p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  }
}

void decode_system(Fields* f) {
  static const char* const wakeUp[] = {"Reserved",   "Other",        "Unknown",  "APM Timer",        "Modem Ring",
                                       "LAN Remote", "Power Switch", "PCI PME#", "AC Power Restored"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x08) return;
  decode_identity_strings(f);
  if (length < 0x19) return;
  uuid(f, f->data + 0x08);
  fields_printf(f, "Wake-up Type", "%s", FIELDS_ENUM(wakeUp, 0, f->data[0x18]));
  if (length < 0x1B) return;
  fields_string(f, "SKU Number", f->data[0x19]);
  fields_string(f, "Family", f->data[0x1A]);
}

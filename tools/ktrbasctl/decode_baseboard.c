/* Type 2: the board, its features, its place and what it holds. */
#include "smbios_decode.h"

const char* decode_board_type(u8 code) {
  static const char* const types[] = {"Unknown",
                                      "Other",
                                      "Server Blade",
                                      "Connectivity Switch",
                                      "System Management Module",
                                      "Processor Module",
                                      "I/O Module",
                                      "Memory Module",
                                      "Daughter Board",
                                      "Motherboard",
                                      "Processor+Memory Module",
                                      "Processor+I/O Module",
                                      "Interconnect Board"};
  return FIELDS_ENUM(types, 1, code);
}

void decode_baseboard(Fields* f) {
  static const char* const features[] = {"Board is a hosting board", "Board requires at least one daughter board",
                                         "Board is removable", "Board is replaceable", "Board is hot swappable"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x08) return;
  decode_identity_strings(f);
  if (length < 0x09) return;
  fields_string(f, "Asset Tag", f->data[0x08]);
  if (length < 0x0A) return;
  if ((f->data[0x09] & 0x1F) == 0) {
    fields_list_begin(f, "Features", "None");
  } else {
    fields_list_begin(f, "Features", NULL);
    fields_bit_items(f, features, sizeof features / sizeof features[0], 0, f->data[0x09]);
  }
  fields_list_end(f);
  if (length < 0x0E) return;
  fields_string(f, "Location In Chassis", f->data[0x0A]);
  fields_printf(f, "Chassis Handle", "0x%04X", fields_word(f, 0x0B));
  fields_printf(f, "Type", "%s", decode_board_type(f->data[0x0D]));
  if (length < 0x0F) return;
  unsigned count = f->data[0x0E];
  if (length < 0x0F + count * 2) return;
  fields_list_begin(f, "Contained Object Handles", "%u", count);
  for (unsigned i = 0; i < count; ++i) fields_item(f, "0x%04X", fields_word(f, 0x0F + i * 2));
  fields_list_end(f);
}

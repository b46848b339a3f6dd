/* Type 3: the enclosure, its states, its height and what it contains. */
#include "smbios_decode.h"

static const char* chassis_type(u8 code) {
  static const char* const types[] = {"Other",
                                      "Unknown",
                                      "Desktop",
                                      "Low Profile Desktop",
                                      "Pizza Box",
                                      "Mini Tower",
                                      "Tower",
                                      "Portable",
                                      "Laptop",
                                      "Notebook",
                                      "Hand Held",
                                      "Docking Station",
                                      "All In One",
                                      "Sub Notebook",
                                      "Space-saving",
                                      "Lunch Box",
                                      "Main Server Chassis",
                                      "Expansion Chassis",
                                      "Sub Chassis",
                                      "Bus Expansion Chassis",
                                      "Peripheral Chassis",
                                      "RAID Chassis",
                                      "Rack Mount Chassis",
                                      "Sealed-case PC",
                                      "Multi-system",
                                      "CompactPCI",
                                      "AdvancedTCA",
                                      "Blade",
                                      "Blade Enclosing",
                                      "Tablet",
                                      "Convertible",
                                      "Detachable",
                                      "IoT Gateway",
                                      "Embedded PC",
                                      "Mini PC",
                                      "Stick PC"};
  /* Bit 7 is the lock. */
  return FIELDS_ENUM(types, 1, code & 0x7Fu);
}

static const char* chassis_state(u8 code) {
  static const char* const states[] = {"Other", "Unknown", "Safe", "Warning", "Critical", "Non-recoverable"};
  return FIELDS_ENUM(states, 1, code);
}

static const char* security_status(u8 code) {
  static const char* const states[] = {"Other", "Unknown", "None", "External Interface Locked Out",
                                       "External Interface Enabled"};
  return FIELDS_ENUM(states, 1, code);
}

/* Each element: its type (a board type, or a structure type with bit 7
 * set) and the fewest and most of it the chassis holds. */
static void elements(Fields* f, unsigned count, unsigned size) {
  fields_list_begin(f, "Contained Elements", "%u", count);
  for (unsigned i = 0; i < count && size >= 3; ++i) {
    const u8* p = f->data + 0x15 + i * size;
    const char* type = (p[0] & 0x80) != 0 ? decode_type_short_name(p[0] & 0x7F) : decode_board_type(p[0] & 0x7F);
    if (p[1] == p[2]) {
      fields_item(f, "%s (%u)", type, p[1]);
    } else {
      fields_item(f, "%s (%u-%u)", type, p[1], p[2]);
    }
  }
  fields_list_end(f);
}

void decode_chassis(Fields* f) {
  static const char* const lock[] = {"Not Present", "Present"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x09) return;
  fields_string(f, "Manufacturer", f->data[0x04]);
  fields_printf(f, "Type", "%s", chassis_type(f->data[0x05]));
  fields_printf(f, "Lock", "%s", lock[f->data[0x05] >> 7]);
  fields_string(f, "Version", f->data[0x06]);
  fields_string(f, "Serial Number", f->data[0x07]);
  fields_string(f, "Asset Tag", f->data[0x08]);
  if (length < 0x0D) return;
  fields_printf(f, "Boot-up State", "%s", chassis_state(f->data[0x09]));
  fields_printf(f, "Power Supply State", "%s", chassis_state(f->data[0x0A]));
  fields_printf(f, "Thermal State", "%s", chassis_state(f->data[0x0B]));
  fields_printf(f, "Security Status", "%s", security_status(f->data[0x0C]));
  if (length < 0x11) return;
  fields_printf(f, "OEM Information", "0x%08X", (unsigned)fields_dword(f, 0x0D));
  if (length < 0x13) return;
  if (f->data[0x11] == 0) {
    fields_printf(f, "Height", "Unspecified");
  } else {
    fields_printf(f, "Height", "%u U", f->data[0x11]);
  }
  if (f->data[0x12] == 0) {
    fields_printf(f, "Number Of Power Cords", "Unspecified");
  } else {
    fields_printf(f, "Number Of Power Cords", "%u", f->data[0x12]);
  }
  if (length < 0x15) return;
  unsigned count = f->data[0x13], size = f->data[0x14];
  if (length < 0x15 + count * size) return;
  elements(f, count, size);
  if (length < 0x16 + count * size) return;
  fields_string(f, "SKU Number", f->data[0x15 + count * size]);
}

/* Type 4: a processor socket, the processor's family, identification,
 * speeds, state and counts. */
#include <string.h>
#include <strings.h>

#include "smbios_access.h"
#include "smbios_decode.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static const char* const cpuidFlags[32] = {
    "FPU (Floating-point unit on-chip)",
    "VME (Virtual mode extension)",
    "DE (Debugging extension)",
    "PSE (Page size extension)",
    "TSC (Time stamp counter)",
    "MSR (Model specific registers)",
    "PAE (Physical address extension)",
    "MCE (Machine check exception)",
    "CX8 (CMPXCHG8 instruction supported)",
    "APIC (On-chip APIC hardware supported)",
    NULL,
    "SEP (Fast system call)",
    "MTRR (Memory type range registers)",
    "PGE (Page global enable)",
    "MCA (Machine check architecture)",
    "CMOV (Conditional move instruction supported)",
    "PAT (Page attribute table)",
    "PSE-36 (36-bit page size extension)",
    "PSN (Processor serial number present and enabled)",
    "CLFSH (CLFLUSH instruction supported)",
    NULL,
    "DS (Debug store)",
    "ACPI (ACPI supported)",
    "MMX (MMX technology supported)",
    "FXSR (FXSAVE and FXSTOR instructions supported)",
    "SSE (Streaming SIMD extensions)",
    "SSE2 (Streaming SIMD extensions 2)",
    "SS (Self-snoop)",
    "HTT (Multi-threading)",
    "TM (Thermal monitor supported)",
    NULL,
    "PBE (Pending break enabled)",
};

static const char* const upgrades[] = {"Other",
                                       "Unknown",
                                       "Daughter Board",
                                       "ZIF Socket",
                                       "Replaceable Piggy Back",
                                       "None",
                                       "LIF Socket",
                                       "Slot 1",
                                       "Slot 2",
                                       "370-pin Socket",
                                       "Slot A",
                                       "Slot M",
                                       "Socket 423",
                                       "Socket A (Socket 462)",
                                       "Socket 478",
                                       "Socket 754",
                                       "Socket 940",
                                       "Socket 939",
                                       "Socket mPGA604",
                                       "Socket LGA771",
                                       "Socket LGA775",
                                       "Socket S1",
                                       "Socket AM2",
                                       "Socket F (1207)",
                                       "Socket LGA1366",
                                       "Socket G34",
                                       "Socket AM3",
                                       "Socket C32",
                                       "Socket LGA1156",
                                       "Socket LGA1567",
                                       "Socket PGA988A",
                                       "Socket BGA1288",
                                       "Socket rPGA988B",
                                       "Socket BGA1023",
                                       "Socket BGA1224",
                                       "Socket BGA1155",
                                       "Socket LGA1356",
                                       "Socket LGA2011",
                                       "Socket FS1",
                                       "Socket FS2",
                                       "Socket FM1",
                                       "Socket FM2",
                                       "Socket LGA2011-3",
                                       "Socket LGA1356-3",
                                       "Socket LGA1150",
                                       "Socket BGA1168",
                                       "Socket BGA1234",
                                       "Socket BGA1364",
                                       "Socket AM4",
                                       "Socket LGA1151",
                                       "Socket BGA1356",
                                       "Socket BGA1440",
                                       "Socket BGA1515",
                                       "Socket LGA3647-1",
                                       "Socket SP3",
                                       "Socket SP3r2",
                                       "Socket LGA2066",
                                       "Socket BGA1392",
                                       "Socket BGA1510",
                                       "Socket BGA1528",
                                       "Socket LGA4189",
                                       "Socket LGA1200",
                                       "Socket LGA4677",
                                       "Socket LGA1700",
                                       "Socket BGA1744",
                                       "Socket BGA1781",
                                       "Socket BGA1211",
                                       "Socket BGA2422",
                                       "Socket LGA1211",
                                       "Socket LGA2422",
                                       "Socket LGA5773",
                                       "Socket BGA5773"};

/* The maker's name names a maker when it holds the name as written, or
 * starts with it in any case. */
static int made_by(Fields* f, const char* maker) {
  size_t length = 0;
  const char* text = FIELDS_LENGTH(f) >= 0x08 ? smbios_string(f->data, f->size, f->data[0x07], &length) : NULL;
  size_t want = strlen(maker);
  if (text == NULL || length < want) return 0;
  if (strncasecmp(text, maker, want) == 0) return 1;
  for (size_t i = 0; i + want <= length; ++i) {
    if (memcmp(text + i, maker, want) == 0) return 1;
  }
  return 0;
}

/* The family code: the word at 0x28 stands in for the byte 0xFE. */
static u16 family_code(const Fields* f) {
  return f->data[0x06] == 0xFE && FIELDS_LENGTH(f) >= 0x2A ? fields_word(f, 0x28) : f->data[0x06];
}

static const char* family_name(Fields* f) {
  /* 0x30 meant the Pentium Pro in the first tables of one maker. */
  if (f->version == 0x0200 && f->data[0x06] == 0x30 && made_by(f, "Intel")) return "Pentium Pro";
  u16 code = family_code(f);
  if (code == 0xBE) {
    if (made_by(f, "Intel")) return "Core 2";
    if (made_by(f, "AMD")) return "K7";
    return "Core 2 or K7";
  }
  return decode_processor_family_name(code);
}

/* The version string starts with one of the texts. */
static int version_starts(Fields* f, const char* const* texts, size_t count) {
  size_t length = 0;
  const char* version = smbios_string(f->data, f->size, f->data[0x10], &length);
  for (size_t i = 0; version != NULL && i < count; ++i) {
    size_t want = strlen(texts[i]);
    if (length >= want && memcmp(version, texts[i], want) == 0) return 1;
  }
  return 0;
}

enum Signature { SIG_NONE, SIG_INTEL, SIG_AMD };

/* Which CPUID layout the ID has, by family. */
static enum Signature signature_kind(Fields* f, u16 type) {
  if ((type >= 0x28 && type <= 0x2F) || (type >= 0x0B && type <= 0x15) || (type >= 0xA1 && type <= 0xB3) ||
      type == 0xB5 || (type >= 0xB9 && type <= 0xC7) || (type >= 0xCD && type <= 0xCF) ||
      (type >= 0xD2 && type <= 0xDB) || (type >= 0xDD && type <= 0xE0)) {
    return SIG_INTEL;
  }
  if ((type >= 0x18 && type <= 0x1D) || type == 0x1F || (type >= 0x38 && type <= 0x3F) ||
      (type >= 0x46 && type <= 0x4F) || (type >= 0x66 && type <= 0x6B) || (type >= 0x83 && type <= 0x8F) ||
      (type >= 0xB6 && type <= 0xB7) || (type >= 0xE4 && type <= 0xEF)) {
    return SIG_AMD;
  }
  if (type == 0x01 || type == 0x02) {
    /* "Other" or "Unknown": a few versions tell an x86 processor. */
    static const char* const intel[] = {"Pentium III MMX", "Intel(R) Core(TM)2", "Intel(R) Pentium(R)"};
    static const char* const amd[] = {"AMD Athlon(TM)", "AMD Opteron(tm)", "Dual-Core AMD Opteron(tm)"};
    size_t length = 0;
    const char* version = smbios_string(f->data, f->size, f->data[0x10], &length);
    static const char u1400[] = "Genuine Intel(R) CPU U1400";
    if (version_starts(f, intel, COUNT(intel)) ||
        (version != NULL && length == sizeof u1400 - 1 && memcmp(version, u1400, length) == 0)) {
      return SIG_INTEL;
    }
    if (version_starts(f, amd, COUNT(amd))) return SIG_AMD;
  }
  return SIG_NONE;
}

static void processor_id(Fields* f) {
  const u8* p = f->data + 0x08;
  u16 type = family_code(f);
  fields_printf(f, "ID", "%02X %02X %02X %02X %02X %02X %02X %02X", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  u16 dx = fields_word(f, 0x08);
  enum Signature kind = SIG_NONE;
  if (type == 0x05) {
    fields_printf(f, "Signature", "Type %u, Family %u, Major Stepping %u, Minor Stepping %u", dx >> 12,
                  (dx >> 8) & 0xFu, (dx >> 4) & 0xFu, dx & 0xFu);
    return;
  }
  if (type == 0x06) {
    /* An 80486 that has CPUID, told by its stepping. */
    if ((dx & 0x0F00) == 0x0400 && ((dx & 0x00F0) == 0x0040 || (dx & 0x00F0) >= 0x0070) && (dx & 0x000F) >= 0x0003) {
      kind = SIG_INTEL;
    } else {
      fields_printf(f, "Signature", "Type %u, Family %u, Model %u, Stepping %u", (dx >> 12) & 0x3u, (dx >> 8) & 0xFu,
                    (dx >> 4) & 0xFu, dx & 0xFu);
      return;
    }
  } else if ((type >= 0x100 && type <= 0x101) || (type >= 0x118 && type <= 0x119)) {
    /* With "Arm64 SoC ID" among the characteristics, the ID is the SoC's
     * identification, else the main ID register. */
    if (FIELDS_LENGTH(f) >= 0x28 && (fields_word(f, 0x26) & 0x0200) != 0) {
      u32 soc = fields_dword(f, 0x08);
      fields_printf(f, "Signature", "JEP-106 Bank 0x%02x Manufacturer 0x%02x, SoC ID 0x%04x, SoC Revision 0x%08x",
                    (unsigned)(soc >> 24) & 0x7Fu, (unsigned)(soc >> 16) & 0x7Fu, (unsigned)soc & 0xFFFFu,
                    (unsigned)fields_dword(f, 0x0C));
      return;
    }
    u32 midr = fields_dword(f, 0x08);
    /* Zero before the ARM layout was defined. */
    if (midr != 0) {
      fields_printf(f, "Signature", "Implementor 0x%02x, Variant 0x%x, Architecture %u, Part 0x%03x, Revision %u",
                    (unsigned)(midr >> 24), (unsigned)(midr >> 20) & 0xFu, (unsigned)(midr >> 16) & 0xFu,
                    (unsigned)(midr >> 4) & 0xFFFu, (unsigned)midr & 0xFu);
    }
    return;
  } else {
    kind = signature_kind(f, type);
  }
  if (kind == SIG_NONE) return;
  u32 eax = fields_dword(f, 0x08);
  if (kind == SIG_INTEL) {
    fields_printf(f, "Signature", "Type %u, Family %u, Model %u, Stepping %u", (unsigned)(eax >> 12) & 0x3u,
                  (unsigned)(((eax >> 20) & 0xFF) + ((eax >> 8) & 0x0F)),
                  (unsigned)(((eax >> 12) & 0xF0) + ((eax >> 4) & 0x0F)), (unsigned)eax & 0xFu);
  } else {
    unsigned base = (eax >> 8) & 0xF;
    unsigned family = base + (base == 0xF ? (eax >> 20) & 0xFF : 0);
    unsigned model = ((eax >> 4) & 0xF) | (base == 0xF ? (eax >> 12) & 0xF0 : 0);
    fields_printf(f, "Signature", "Family %u, Model %u, Stepping %u", family, model, (unsigned)eax & 0xFu);
  }
  u32 edx = fields_dword(f, 0x0C);
  if ((edx & 0xBFEFFBFFu) == 0) {
    fields_list_begin(f, "Flags", "None");
  } else {
    fields_list_begin(f, "Flags", NULL);
    fields_bit_items(f, cpuidFlags, COUNT(cpuidFlags), 0, edx);
  }
  fields_list_end(f);
}

static void voltage(Fields* f, u8 code) {
  if ((code & 0x80) != 0) {
    fields_printf(f, "Voltage", "%u.%u V", (code & 0x7Fu) / 10, (code & 0x7Fu) % 10);
    return;
  }
  if ((code & 0x07) == 0) {
    fields_printf(f, "Voltage", "Unknown");
    return;
  }
  static const char* const legacy[] = {"5.0 V", "3.3 V", "2.9 V"};
  fields_bit_line(f, "Voltage", legacy, COUNT(legacy), 0, code);
}

static void frequency(Fields* f, const char* label, u16 mhz) {
  if (mhz != 0) {
    fields_printf(f, label, "%u MHz", mhz);
  } else {
    fields_printf(f, label, "Unknown");
  }
}

static void cache_handle(Fields* f, const char* label, u16 handle, const char* level) {
  if (handle != 0xFFFF) {
    fields_printf(f, label, "0x%04X", handle);
  } else if (f->version >= 0x0203) {
    fields_printf(f, label, "Not Provided");
  } else {
    fields_printf(f, label, "No %s Cache", level);
  }
}

/* A count byte, or the word that stands in for it when it is 0xFF. */
static void count(Fields* f, const char* label, unsigned byteAt, unsigned wordAt) {
  u8 value = f->data[byteAt];
  if (value == 0) return;
  if (value == 0xFF && FIELDS_LENGTH(f) >= wordAt + 2) {
    fields_printf(f, label, "%u", fields_word(f, wordAt));
  } else {
    fields_printf(f, label, "%u", value);
  }
}

void decode_processor(Fields* f) {
  static const char* const types[] = {"Other",          "Unknown",       "Central Processor",
                                      "Math Processor", "DSP Processor", "Video Processor"};
  static const char* const states[] = {"Unknown", "Enabled", "Disabled By User", "Disabled By BIOS", "Idle", NULL,
                                       NULL,      "Other"};
  static const char* const characteristics[] = {"64-bit capable",          "Multi-Core",
                                                "Hardware Thread",         "Execute Protection",
                                                "Enhanced Virtualization", "Power/Performance Control",
                                                "128-bit Capable",         "Arm64 SoC ID"};
  u8 length = FIELDS_LENGTH(f);
  if (length < 0x1A) return;
  fields_string(f, "Socket Designation", f->data[0x04]);
  fields_printf(f, "Type", "%s", FIELDS_ENUM(types, 1, f->data[0x05]));
  fields_printf(f, "Family", "%s", family_name(f));
  fields_string(f, "Manufacturer", f->data[0x07]);
  processor_id(f);
  fields_string(f, "Version", f->data[0x10]);
  voltage(f, f->data[0x11]);
  frequency(f, "External Clock", fields_word(f, 0x12));
  frequency(f, "Max Speed", fields_word(f, 0x14));
  frequency(f, "Current Speed", fields_word(f, 0x16));
  if ((f->data[0x18] & 0x40) != 0) {
    fields_printf(f, "Status", "Populated, %s", FIELDS_ENUM(states, 0, f->data[0x18] & 0x07u));
  } else {
    fields_printf(f, "Status", "Unpopulated");
  }
  fields_printf(f, "Upgrade", "%s", FIELDS_ENUM(upgrades, 1, f->data[0x19]));
  if (length < 0x20) return;
  cache_handle(f, "L1 Cache Handle", fields_word(f, 0x1A), "L1");
  cache_handle(f, "L2 Cache Handle", fields_word(f, 0x1C), "L2");
  cache_handle(f, "L3 Cache Handle", fields_word(f, 0x1E), "L3");
  if (length < 0x23) return;
  fields_string(f, "Serial Number", f->data[0x20]);
  fields_string(f, "Asset Tag", f->data[0x21]);
  fields_string(f, "Part Number", f->data[0x22]);
  if (length < 0x28) return;
  count(f, "Core Count", 0x23, 0x2A);
  count(f, "Core Enabled", 0x24, 0x2C);
  count(f, "Thread Count", 0x25, 0x2E);
  if (length >= 0x32 && fields_word(f, 0x30) != 0) fields_printf(f, "Thread Enabled", "%u", fields_word(f, 0x30));
  u16 bits = fields_word(f, 0x26);
  if ((bits & 0x03FC) == 0) {
    fields_printf(f, "Characteristics", "None");
  } else {
    fields_list_begin(f, "Characteristics", NULL);
    fields_bit_items(f, characteristics, COUNT(characteristics), 2, bits);
    fields_list_end(f);
  }
}

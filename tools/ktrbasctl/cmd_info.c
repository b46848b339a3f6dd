/* info: what the library is, how it reaches the device, and who the machine
 * says it is. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "smbios_access.h"
#include "status.h"
#include "tags.h"
#include "safe_text.h"

/* Prints what is known without the device first, namely the library and API versions, the OS type
   and the device path, and stops there with an error when no device is attached. Otherwise it
   gathers the remaining values before printing them, each with a status or an empty text that
   marks it as missing. One missing value therefore does not end the command. text_item turns such
   a status into a JSON null or a "not available" line. */
static const CommandGroup* group(void);

/* A type outside the three cases still gets a name, and info prints the number as well, so an
   unknown type can be told from another. */
static const char* os_type_name(u32 type) {
  switch (type) {
    case KTR_OS_TYPE_LINUX:
      return "Linux";
    case KTR_OS_TYPE_VMWARE_ESX:
      return "VMware ESX";
    case KTR_OS_TYPE_XEN:
      return "Xen";
    default:
      return "unknown";
  }
}

/* How the device is reached once attached. */
static const char* device_path(void) {
  /* The pointer is tested before its flags are read. When it is null, the driver's function
     pointer alone decides between "kernel driver" and "not attached". */
  if (pUHCDG == NULL) return pfnUHDeviceIOControlG != NULL ? "kernel driver" : "not attached";
  return (pUHCDG->header.flags & FERX_OBJ_FLAG_DEVICE_FILE) != 0 ? "user mode, base driver device file"
                                                                  : "user mode, no device file";
}

/* The SMBIOS sources by their numbers: a name for people, a key for JSON,
 * and the file whose failure to open the report gives. */
static const struct {
  const char* name;
  const char* key;
  const char* file;
} kSources[] = {
    {"none", "none", ""},
    {"BIOS window", "bios_window", "/dev/mem"},
    {"EFI table address", "efi_table_address", "/sys/firmware/efi/systab, /proc/efi/systab"},
    {"firmware device file", "firmware_device_file", "/dev/char/mem/smbios"},
    {"VMkernel device file", "vmkernel_device_file", "/dev/char/mem/smbios"},
    {"kernel DMI export", "kernel_dmi_export", "/sys/firmware/dmi/tables"},
};
#define SOURCE_COUNT (sizeof kSources / sizeof kSources[0])

static u32 known_source(u32 source) { return source < SOURCE_COUNT ? source : 0; }

/* Why a source gave no table, in a line. */
static void trial_reason(const SMBIOSSourceTrial* trial, char* text, size_t room) {
  const char* file = kSources[known_source(trial->source)].file;
  /* The memory sources fail to read /dev/mem, not to open their own file. */
  if (trial->outcome == SMBIOS_TRIAL_UNREADABLE && trial->source <= SMBIOS_SOURCE_EFI_TABLE_ADDRESS) {
    file = "/dev/mem";
  }
  const char* error = trial->osError != 0 ? strerror(trial->osError) : "could not be read";
  const char* hint = trial->osError == EPERM && strcmp(file, "/dev/mem") == 0 ? ": the kernel may be in lockdown" : "";
  switch (trial->outcome) {
    case SMBIOS_TRIAL_USED: snprintf(text, room, "used"); break;
    case SMBIOS_TRIAL_NOT_OPENED:
    case SMBIOS_TRIAL_UNREADABLE: snprintf(text, room, "%s: %s%s", file, error, hint); break;
    case SMBIOS_TRIAL_NO_ENTRY_POINT: snprintf(text, room, "no valid SMBIOS entry point with a readable table"); break;
    case SMBIOS_TRIAL_BAD_ENTRY_POINT: snprintf(text, room, "%s: the entry point fails its checks", file); break;
    case SMBIOS_TRIAL_BAD_TABLE: snprintf(text, room, "%s: the structure table cannot be read whole", file); break;
    case SMBIOS_TRIAL_ABOVE_4GIB:
      snprintf(text, room, "a 64-bit entry point whose table lies above 4 GiB, out of this 32-bit library's reach");
      break;
    case SMBIOS_TRIAL_OUT_OF_MEMORY: snprintf(text, room, "out of memory"); break;
    case SMBIOS_TRIAL_PROBE_FAILED: snprintf(text, room, "a system ID probe read of the window failed"); break;
    default: snprintf(text, room, "outcome %u", (unsigned)trial->outcome); break;
  }
}

/* The sources the attach tried and why each gave no table. */
static void sources_tried(Ctl* ctl) {
  SMBIOSSourceTrial trials[8];
  u32 count = sizeof trials / sizeof trials[0];
  SMBIOSGetTableSource(trials, &count);
  if (count > sizeof trials / sizeof trials[0]) count = sizeof trials / sizeof trials[0];
  if (ctl->json) json_array_begin(&ctl->doc, "smbios_sources_tried");
  for (u32 i = 0; i < count; ++i) {
    char reason[160];
    char where[48] = "";
    trial_reason(&trials[i], reason, sizeof reason);
    if (trials[i].source == SMBIOS_SOURCE_BIOS_WINDOW || (trials[i].source == SMBIOS_SOURCE_EFI_TABLE_ADDRESS &&
                                                         trials[i].outcome != SMBIOS_TRIAL_NOT_OPENED &&
                                                         trials[i].outcome != SMBIOS_TRIAL_ABOVE_4GIB)) {
      snprintf(where, sizeof where, " 0x%08X", (unsigned)trials[i].address);
    }
    if (ctl->json) {
      json_object_begin(&ctl->doc, NULL);
      json_string(&ctl->doc, "source", kSources[known_source(trials[i].source)].key);
      json_uint(&ctl->doc, "address", trials[i].address);
      json_string(&ctl->doc, "reason", reason);
      json_int(&ctl->doc, "errno", trials[i].osError);
      json_object_end(&ctl->doc);
    } else {
      fprintf(ctl->out, "%-18s%s%s: %s\n", i == 0 ? "SMBIOS tried:" : "", kSources[known_source(trials[i].source)].name,
              where, reason);
    }
  }
  if (ctl->json) json_array_end(&ctl->doc);
}

/* A line or member for a text the machine may not give. */
static void text_item(Ctl* ctl, const char* label, const char* key, const char* text, s32 status) {
  if (ctl->json) {
    if (status == 0) {
      json_string(&ctl->doc, key, text);
    } else {
      json_null(&ctl->doc, key);
    }
    return;
  }
  if (status == 0) {
    fprintf(ctl->out, "%-18s", label);
    ctl_put_text(ctl->out, text);
    fputc('\n', ctl->out);
  } else {
    const StatusInfo* info = status_info(status);
    fprintf(ctl->out, "%-18s(not available: %s, %s)\n", label, info->name, info->meaning);
  }
}

/* The maker and product name of the first system information structure. */
static void system_name(Ctl* ctl, char* maker, char* product, size_t room) {
  /* Both texts are emptied before anything can fail, so each early return leaves valid strings.
     info takes an empty string to mean that the name is unknown. */
  maker[0] = product[0] = '\0';
  /* Room for any structure the 16-bit size can give. */
  u16 size = 0xFFFF;
  u8* structure = malloc(size);
  /* The status starts as a failure, so it counts as good only once the call has set it to 0. */
  s32 status = -1;
  if (structure == NULL) return;
  /* Byte 1 of an SMBIOS structure is the length of its formatted part. Bytes 4 and 5 hold the
     string numbers of the maker and the product, so a length below 6 means that they are not both
     there. */
  if (smbios_by_type(ctl, 1, 0, structure, &size, &status) != CTL_EXIT_OK || status != 0 || structure[1] < 6) {
    free(structure);
    return;
  }
  size_t length = 0;
  const char* text = smbios_string(structure, size, structure[4], &length);
  /* The precision limits the copy to the length that smbios_string gave, and snprintf cuts a
     longer name to room and ends it with a NUL. */
  if (text != NULL) snprintf(maker, room, "%.*s", (int)length, text);
  text = smbios_string(structure, size, structure[5], &length);
  if (text != NULL) snprintf(product, room, "%.*s", (int)length, text);
  free(structure);
}

static int info(Ctl* ctl) {
  char library[32];
  char api[32];
  snprintf(library, sizeof library, "%u.%u.%u", (unsigned)SUPTGetMajorVersion(), (unsigned)SUPTGetMinorVersion(),
           (unsigned)SUPTGetRevision());
  snprintf(api, sizeof api, "%u.%u.%u", (unsigned)KTRBASAPIGetMajorVersion(), (unsigned)KTRBASAPIGetMinorVersion(),
           (unsigned)KTRBASAPIGetRevision());
  int attached = IsModuleDeviceAttached() == TRUE;
  if (ctl->json) {
    json_object_begin(&ctl->doc, NULL);
    json_string(&ctl->doc, "command", "info");
    json_string(&ctl->doc, "library_version", library);
    json_string(&ctl->doc, "api_version", api);
    json_uint(&ctl->doc, "os_type", gOSType);
    json_string(&ctl->doc, "os_type_name", os_type_name(gOSType));
    json_string(&ctl->doc, "device_path", attached ? device_path() : "not attached");
    json_string(&ctl->doc, "smbios_source", kSources[known_source(SMBIOSGetTableSource(NULL, NULL))].key);
  } else {
    fprintf(ctl->out, "%-18slibktrbas %s\n", "Library:", library);
    fprintf(ctl->out, "%-18s%s\n", "API version:", api);
    fprintf(ctl->out, "%-18s%s (%u)\n", "OS type:", os_type_name(gOSType), (unsigned)gOSType);
    fprintf(ctl->out, "%-18s%s\n", "Device path:", attached ? device_path() : "not attached");
    u32 source = SMBIOSGetTableSource(NULL, NULL);
    if (source != SMBIOS_SOURCE_NONE) fprintf(ctl->out, "%-18s%s\n", "SMBIOS source:", kSources[known_source(source)].name);
  }
  if (!attached) {
    sources_tried(ctl);
    if (ctl->json) {
      json_object_end(&ctl->doc);
      json_finish(&ctl->doc);
    }
    fflush(ctl->out);
    return ctl_no_device(ctl, "IsModuleDeviceAttached");
  }

  u8 driver[2] = {0, 0};
  char driverText[16] = "";
  s32 driverStatus = KTRBASDriverVersion(driver) == TRUE ? 0 : KTR_FAILED;
  snprintf(driverText, sizeof driverText, "%u.%u", driver[0], driver[1]);
  u8 major = 0, minor = 0;
  char smbiosText[16] = "";
  s32 smbiosStatus = KTRBASSMBIOSVersion(&major, &minor) == TRUE && (major != 0 || minor != 0) ? 0 : KTR_NOT_PRESENT;
  snprintf(smbiosText, sizeof smbiosText, "%u.%u", major, minor);
  char maker[128], product[128];
  system_name(ctl, maker, product, sizeof maker);
  u8 systemId = 0;
  u16 twoByteId = 0;
  u32 family = 0;
  KTRBASHostInfoEx(&systemId, &twoByteId, &family);
  char bios[BIOS_VERSION_BUFFER_SIZE];
  memset(bios, 0, sizeof bios);
  s32 biosStatus = KTRBASBIOSVersion(bios) == TRUE ? 0 : KTR_FAILED;
  bios[BIOS_VERSION_BUFFER_SIZE - 1] = '\0';
  char service[HOST_TAG_BUFFER_SIZE], asset[HOST_TAG_BUFFER_SIZE];
  s32 serviceStatus = -1, assetStatus = -1;
  tag_read(ctl, TAG_SERVICE, service, &serviceStatus);
  tag_read(ctl, TAG_ASSET, asset, &assetStatus);
  u32 cpuMap = 0;
  KTRBASGetCPUNumPosBitmap(&cpuMap);

  if (ctl->json) {
    json_string(&ctl->doc, "driver_version", driverStatus == 0 ? driverText : NULL);
    json_string(&ctl->doc, "smbios_version", smbiosStatus == 0 ? smbiosText : NULL);
    json_string(&ctl->doc, "manufacturer", maker[0] != '\0' ? maker : NULL);
    json_string(&ctl->doc, "product", product[0] != '\0' ? product : NULL);
    json_uint(&ctl->doc, "system_id", systemId);
    json_uint(&ctl->doc, "two_byte_system_id", twoByteId);
    json_uint(&ctl->doc, "family_code", family);
    text_item(ctl, "", "bios_version", bios, biosStatus);
    text_item(ctl, "", "service_tag", service, serviceStatus);
    text_item(ctl, "", "asset_tag", asset, assetStatus);
    json_uint(&ctl->doc, "cpu_position_bitmap", cpuMap);
    json_object_end(&ctl->doc);
    json_finish(&ctl->doc);
    return CTL_EXIT_OK;
  }
  text_item(ctl, "Driver version:", NULL, driverText, driverStatus);
  text_item(ctl, "SMBIOS version:", NULL, smbiosText, smbiosStatus);
  if (maker[0] != '\0' || product[0] != '\0') {
    fprintf(ctl->out, "%-18s", "System:");
    ctl_put_text(ctl->out, maker);
    fputc(' ', ctl->out);
    ctl_put_text(ctl->out, product);
    fputc('\n', ctl->out);
  }
  if (systemId == HOST_SYSTEM_ID_TWO_BYTE) {
    fprintf(ctl->out, "%-18s0x%04X (two-byte)\n", "System ID:", twoByteId);
  } else {
    fprintf(ctl->out, "%-18s0x%02X\n", "System ID:", systemId);
  }
  fprintf(ctl->out, "%-18s%u\n", "System family:", (unsigned)family);
  text_item(ctl, "BIOS version:", NULL, bios, biosStatus);
  text_item(ctl, "Service tag:", NULL, service, serviceStatus);
  text_item(ctl, "Asset tag:", NULL, asset, assetStatus);
  fprintf(ctl->out, "%-18s0x%08X\n", "CPU positions:", (unsigned)cpuMap);
  return CTL_EXIT_OK;
}

static int run(Ctl* ctl, int argc, char** argv) {
  /* argc counts the word "info" itself, so 1 means that no arguments follow. */
  if (argc != 1) return ctl_usage_error(ctl, group(), "info takes no arguments");
  return info(ctl);
}

const CommandGroup ctl_info_group = {
    "info", "library and API versions, device path, SMBIOS version, identity, BIOS version, tags",
    "info\n"
    "\n"
    "The library's and the interface's versions, the OS type, the way the device is\n"
    "reached (kernel driver, or the library's user-mode path with or without the base\n"
    "driver's device file), where the SMBIOS table came from (the BIOS window, the\n"
    "EFI table's address, a firmware device file or the kernel's DMI export; without\n"
    "a table, each source tried and why it gave none), the driver and SMBIOS\n"
    "versions, the system's maker and\n"
    "product, system ID and family code, the BIOS version, the service and asset\n"
    "tags and the map of populated processor positions.\n",
    run};

static const CommandGroup* group(void) { return &ctl_info_group; }

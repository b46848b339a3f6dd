/* Where the SMBIOS table came from: the source the last attach used, and
 * what each source it tried on the way gave. */
#ifndef KTRBAS_FIRMWARE_SOURCE_H
#define KTRBAS_FIRMWARE_SOURCE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The sources, in the order the attach tries them: the BIOS window of
 * physical memory (0xF0000), the window at the address the EFI system table
 * gives, the firmware device file "/dev/char/mem/smbios" (read from its
 * start, or on a VMkernel host with the table after the entry point), and
 * the kernel's DMI export under "/sys/firmware/dmi/tables". */
#define SMBIOS_SOURCE_NONE 0
#define SMBIOS_SOURCE_BIOS_WINDOW 1
#define SMBIOS_SOURCE_EFI_TABLE_ADDRESS 2
#define SMBIOS_SOURCE_FIRMWARE_DEVICE_FILE 3
#define SMBIOS_SOURCE_VMKERNEL_DEVICE_FILE 4
#define SMBIOS_SOURCE_KERNEL_DMI_EXPORT 5

/* What a source that was tried gave. */
#define SMBIOS_TRIAL_USED 0            /* its table is the one in use */
#define SMBIOS_TRIAL_NOT_OPENED 1      /* its file did not open; osError says why */
#define SMBIOS_TRIAL_UNREADABLE 2      /* memory or file could not be read; osError says why when known */
#define SMBIOS_TRIAL_NO_ENTRY_POINT 3  /* no valid entry point with a readable table */
#define SMBIOS_TRIAL_BAD_ENTRY_POINT 4 /* the entry point failed its checks */
#define SMBIOS_TRIAL_BAD_TABLE 5       /* the structure table could not be read whole */
#define SMBIOS_TRIAL_ABOVE_4GIB 6      /* a 64-bit entry point whose table lies above 4 GiB */
#define SMBIOS_TRIAL_OUT_OF_MEMORY 7
#define SMBIOS_TRIAL_PROBE_FAILED 8    /* a system ID probe read of the window failed */

/* One source tried (16 bytes). address is the physical address of the
 * memory window for the two memory sources, else 0. */
typedef struct SMBIOSSourceTrial {
  u32 source;
  u32 outcome;
  s32 osError; /* the errno of the failure, 0 when there is none */
  u32 address;
} __attribute__((packed)) SMBIOSSourceTrial;

/* The source of the table in use (SMBIOS_SOURCE_NONE before an attach found
 * one, after a failed attach, and when the kernel driver serves the tables).
 * With trials and count both given, *count holds the room of trials on entry;
 * the sources the last attach tried, in order, are stored up to that room and
 * *count is set to how many were tried. Safe to call at any time; the record
 * changes only while an attach runs. */
KTRBAS_API u32 SMBIOSGetTableSource(SMBIOSSourceTrial* trials, u32* count);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_SOURCE_H */

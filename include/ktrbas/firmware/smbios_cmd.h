/* SMBIOS command processor. */
#ifndef KTRBAS_FIRMWARE_SMBIOS_CMD_H
#define KTRBAS_FIRMWARE_SMBIOS_CMD_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The command block a caller hands to SMBIOSProcessCommand. Pointers in the
 * parameter area are 32-bit addresses in the caller's process; the layout of
 * the area depends on the command. */
#define SMBIOS_CMD_PARAMETER_SIZE 28
typedef struct SMBIOSCmdBlock {
  u32 command;
  s32 status; /* -1 while the command runs, then its outcome */
  u8 parameters[SMBIOS_CMD_PARAMETER_SIZE];
} __attribute__((packed)) SMBIOSCmdBlock;

/* Offset of the parameter area within the block. */
#define SMBIOS_CMD_PARAMETERS 8

/* Command codes. */
#define SMBIOS_CMD_PHYS_MEM_READ 0
#define SMBIOS_CMD_TABLE_INFO 1
#define SMBIOS_CMD_STRUCT_BY_TYPE 2
#define SMBIOS_CMD_STRUCT_BY_HANDLE 3
#define SMBIOS_CMD_ENUM_ALL 5
#define SMBIOS_CMD_STRUCT_BY_CTX 6
#define SMBIOS_CMD_ENUM_TYPE 7
#define SMBIOS_CMD_CMOS_READ_RANGE 10
#define SMBIOS_CMD_CMOS_WRITE_RANGE 11
#define SMBIOS_CMD_BIOS_PREP_UPDATE 20
#define SMBIOS_CMD_BIOS_CANCEL_UPDATE 21
#define SMBIOS_CMD_BIOS_UPDATE_SUPPORTED 22
#define SMBIOS_CMD_CPU_BITMAP 23
#define SMBIOS_CMD_BIOS_UPDATE_ENABLED 24
#define SMBIOS_CMD_BIOS_VERIFY_IMAGE 25
#define SMBIOS_CMD_APM_81 30
#define SMBIOS_CMD_APM_82 31
#define SMBIOS_CMD_APM_83 32
#define SMBIOS_CMD_APM_4 33
#define SMBIOS_CMD_APM_5 34
#define SMBIOS_CMD_APM_6 35
#define SMBIOS_CMD_APM_8 36
#define SMBIOS_CMD_APM_87 37
#define SMBIOS_CMD_PCI_IRQ_TABLE 40
#define SMBIOS_CMD_PCI_FIND_DEVICE 41
#define SMBIOS_CMD_PCI_FIND_CLASS 42
#define SMBIOS_CMD_PCI_CONFIG_READ 43
#define SMBIOS_CMD_PCI_CONFIG_WRITE 44
#define SMBIOS_CMD_SUBFUNCTION_15 45
#define SMBIOS_CMD_PCI_VPD 46
#define SMBIOS_CMD_PCI_CONFIG_READ_ANY 50
#define SMBIOS_CMD_PCI_CONFIG_WRITE_ANY 51
#define SMBIOS_CMD_MP_TABLE_INFO 60
#define SMBIOS_CMD_MP_BASE_ENTRY 61
#define SMBIOS_CMD_MP_EXT_ENTRY 62
#define SMBIOS_CMD_HOST_SYS_INFO 70
#define SMBIOS_CMD_RCI_TABLE_INFO 80
#define SMBIOS_CMD_RCI_TABLE_READ 81
#define SMBIOS_CMD_RCI_TABLE_WRITE 82
#define SMBIOS_CMD_RCI_SUBTABLE_READ 83
#define SMBIOS_CMD_RCI_SUBTABLE_WRITE 84
#define SMBIOS_CMD_PHYS_MEM_READ_32 85
#define SMBIOS_CMD_PORT_READ_RANGE 86
#define SMBIOS_CMD_PCI_CONFIG_READ_64 87

/* The CMOS request (code 0x40046c01). */
#define CMOS_REQUEST_SIZE 30
#define CMOS_FUNCTION_READ 0
#define CMOS_FUNCTION_WRITE 1
typedef struct CMOSRequest {
  u8 reserved[8];
  s32 driverStatus;
  s32 commandStatus;
  u32 function;
  u32 indexPort;
  u32 dataPort;
  u8 cmosOffset;
  u8 value;
} __attribute__((packed)) CMOSRequest;

/* CMOS checksum types. */
#define CMOS_CHECKSUM_WORD_SUM 0
#define CMOS_CHECKSUM_BYTE_SUM 1
#define CMOS_CHECKSUM_CRC 2
#define CMOS_CHECKSUM_WORD_NEGATED_SUM 3

KTRBAS_API s32 SMBIOSProcessCommand(SMBIOSCmdBlock* block);
/* Sends one CMOS request: the reply's driver status, or -1 when the request
 * function refused it. */
KTRBAS_API s32 CMOSCmd(CMOSRequest* request, CMOSRequest* reply);
/* Recomputes the checksum over CMOS offsets first to last at checksumOffset. */
KTRBAS_API void SMBIOSCMOSCkSum(u16 indexPort, u16 dataPort, u8 type, u8 first, u8 last, u8 checksumOffset);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_SMBIOS_CMD_H */

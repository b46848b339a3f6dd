/* Firmware table discovery: the SMBIOS entry point and structure table, the
 * PCI interrupt routing table, the maker's RCI table and the MP floating
 * pointer, found in the BIOS area of physical memory, at the address the EFI
 * system table gives, or in the firmware device files. */
#ifndef KTRBAS_FIRMWARE_TABLES_H
#define KTRBAS_FIRMWARE_TABLES_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* The records below are packed little-endian layouts, copied byte for byte
 * into request replies. When the tables were read from the firmware device
 * files, every address field holds a byte offset within that file. */

/* SMBIOS table information (28 bytes). */
typedef struct SMBIOSTableInfo {
  booln smbiosPresent;    /* TRUE once a structure table was walked */
  u8 majorVersion;
  u8 minorVersion;
  u32 structTableAddress;
  u16 structTableLength;  /* bytes */
  u16 numStructs;
  u16 maxStructSize;      /* from the entry point, or the largest formatted area of the length-driven walk */
  u16 largestStructSize;  /* formatted area, strings and the two closing NUL bytes */
  u16 reserved;           /* 0 */
  booln pciIrqTablePresent;
  u32 pciIrqTableAddress;
  u32 pciIrqTableSize;    /* bytes */
} __attribute__((packed)) SMBIOSTableInfo;

/* MP table information (26 bytes). */
typedef struct MPTableInfo {
  booln mpPresent;
  u8 filled;               /* 1 whenever the record is filled */
  u8 specRevision;
  u32 configTableAddress;  /* from the floating pointer */
  u32 oemTablePointer;     /* from the configuration table header */
  u16 baseTableLength;
  u16 extendedTableLength;
  u16 oemTableSize;
  u16 entryCount;
  u32 featureBytes1To4;    /* floating pointer bytes 11 to 14 */
  u8 featureByte5;         /* floating pointer byte 15 */
  u8 reserved;             /* 0 */
} __attribute__((packed)) MPTableInfo;

/* Host system information (9 bytes). */
#define HOST_SYSTEM_ID_TWO_BYTE 0xFE /* the system ID byte when the two-byte ID is in use */
typedef struct HostSysInfo {
  u8 systemIdByte;
  u8 systemIdExtByte;
  u16 twoByteSystemId;
  u32 familyCode;  /* 0 none, 1 maker signature without a known model, 2 to 11 a model */
  u8 reserved;     /* 0 */
} __attribute__((packed)) HostSysInfo;

/* Host information (13 bytes). */
typedef struct HostInfo {
  booln makerSystem;  /* TRUE when a maker signature or model prefix was found */
  u8 systemIdByte;    /* the same value as in the host system information */
  booln productLineA;
  booln productLineB;
  booln productLineC;
  booln productLineD;
  booln productLineE;
} __attribute__((packed)) HostInfo;

/* RCI table information (17 bytes). */
typedef struct RCITableInfo {
  booln rciPresent;
  u8 entryByte6;      /* byte 6 of the "$RCI" entry structure */
  u8 headerByte20;    /* bytes 20 and 21 of the RCI global header */
  u8 headerByte21;
  u32 tableAddress;
  u32 totalLength;    /* global header bytes 24 to 27 */
  u16 subTableCount;  /* global header bytes 22 to 23, plus 1 */
  booln rciInvalid;   /* an entry structure was found but its table failed the checks */
} __attribute__((packed)) RCITableInfo;

/* SMBIOS 32-bit entry point (31 bytes). A 64-bit entry point is converted to
 * this layout when it is checked. */
#define SMBIOS_ENTRY_POINT_SIZE 31
typedef struct SMBIOSEntryPoint {
  u8 anchor[4];           /* "_SM_" */
  u8 checksum;
  u8 length;              /* bytes covered by the checksum */
  u8 majorVersion;
  u8 minorVersion;
  u16 maxStructSize;
  u8 entryPointRevision;
  u8 formattedArea[5];
  u8 intermediateAnchor[5]; /* "_DMI_" */
  u8 intermediateChecksum;  /* covers the 15 bytes from the intermediate anchor */
  u16 structTableLength;
  u32 structTableAddress;
  u16 numStructs;
  u8 bcdRevision;
} __attribute__((packed)) SMBIOSEntryPoint;

/* SMBIOS 64-bit entry point (24 bytes). */
typedef struct SMBIOS3EntryPoint {
  u8 anchor[5];  /* "_SM3_" */
  u8 checksum;
  u8 length;
  u8 majorVersion;
  u8 minorVersion;
  u8 docRevision;
  u8 entryPointRevision;
  u8 reserved;
  u32 structTableMaxSize;
  u64 structTableAddress;
} __attribute__((packed)) SMBIOS3EntryPoint;

/* Where the tables were found: 0 before any attach, 1 physical memory,
 * 2 the firmware device files. */
#define SMBIOS_ACCESS_NONE 0
#define SMBIOS_ACCESS_PHYSICAL_MEMORY 1
#define SMBIOS_ACCESS_DEVICE_FILES 2

/* Attach and detach. SMBIOSAttach: 0 when a structure table was found and
 * the records were stored in the user-mode device context, -1 otherwise. */
KTRBAS_API s32 SMBIOSAttach(void);
KTRBAS_API s32 SMBIOSDetach(void);
KTRBAS_API s32 SMBIOSPhysMemDetach(void);
KTRBAS_API s32 SMBIOSOSDetach(void);
/* The firmware device files: 0, 7 the smbios file does not open, 9 a bad
 * entry point or an unreadable table, 272 out of memory, -1 a short read. */
KTRBAS_API s32 SMBIOSOSAttach(u8* entryPointCopy, SMBIOSTableInfo* smbiosInfo, HostInfo* hostInfo,
                              HostSysInfo* hostSysInfo, RCITableInfo* rciInfo, void* reserved);
KTRBAS_API void UpdateGlobalSMBIOSData(const HostInfo* hostInfo, const HostSysInfo* hostSysInfo,
                                       const SMBIOSTableInfo* smbiosInfo, const u8* entryPointCopy,
                                       const MPTableInfo* mpInfo, const RCITableInfo* rciInfo);

/* Table access where the tables were found: 1 done, 0 failed. */
KTRBAS_API u32 SMBIOSSmbiosTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSPciIrqTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSRciTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSRciTableWrite(u32 address, const void* buffer, u32 length);
KTRBAS_API u32 SMBIOSOSSmbiosTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSOSPciIrqTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSOSRciTableRead(u32 address, void* buffer, u32 length);
KTRBAS_API u32 SMBIOSOSRciTableWrite(u32 address, const void* buffer, u32 length);

/* Sums: bytes modulo 256; little-endian words modulo 65536, an odd last byte
 * added on its own. */
KTRBAS_API u8 CheckSum8(const void* buffer, u32 length);
KTRBAS_API u16 CheckSum16(const void* buffer, u32 length);

/* Checks and conversions. The entry point buffers hold 31 bytes; a valid
 * 64-bit entry point is converted in place to the 32-bit layout. */
KTRBAS_API booln VerifySmbiosEntryPointStructure(u8* entryPoint);
KTRBAS_API void Process64BitSmbiosEntryPointStructure(const u8* source, u8* destination);
KTRBAS_API void ProcessSmbiosEntryPointStructure(const u8* entryPoint, SMBIOSTableInfo* smbiosInfo);
/* Structure table walks over a table of the entry point's table length:
 * counted by the entry point's number of structures, or by length. */
KTRBAS_API booln VerifySmbiosTable(const u8* table, const u8* entryPoint, SMBIOSTableInfo* smbiosInfo,
                                   HostInfo* hostInfo, HostSysInfo* hostSysInfo, void* reserved);
KTRBAS_API booln VerifySmbiosTable2(const u8* table, const u8* entryPoint, SMBIOSTableInfo* smbiosInfo,
                                    HostInfo* hostInfo, HostSysInfo* hostSysInfo, void* reserved);
KTRBAS_API booln VerifyPciIrqTable(const u8* table);
KTRBAS_API void ProcessPciIrqTable(const u8* table, SMBIOSTableInfo* smbiosInfo, u32 address);
KTRBAS_API booln VerifyRciGlobalHeader(const u8* header);
KTRBAS_API booln VerifyRciTable(const u8* table);
KTRBAS_API u32 GetRCITableHeaderLength(const u8* entry);
KTRBAS_API void InitRCITableInfo(RCITableInfo* rciInfo);
KTRBAS_API s32 ProcessRCIInfo(RCITableInfo* rciInfo, const u8* rciEntry, const u8* rciTable);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_FIRMWARE_TABLES_H */

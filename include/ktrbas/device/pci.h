/* PCI configuration space. */
#ifndef KTRBAS_DEVICE_PCI_H
#define KTRBAS_DEVICE_PCI_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Where the kernel offers the functions' configuration space. */
#define PCI_PROC_DIRECTORY "/proc/bus/pci"
/* The longest path of an open function, its terminating zero included. */
#define PCI_CONFIG_PATH_MAX 256

/* PCIConfigSpaceOpen modes: read-only; any other value opens read-write. */
#define PCI_OPEN_READ_ONLY 1
#define PCI_OPEN_READ_WRITE 0

/* A range of one function's configuration space. */
typedef struct PCIAddress {
  u32 regOffset;
  u32 length;
  u8 bus;
  u8 device;   /* 0 to 31 */
  u8 function; /* 0 to 7 */
} __attribute__((packed)) PCIAddress;

/* A function's configuration file, open from PCIConfigSpaceOpen to
 * PCIConfigSpaceClose. */
typedef struct PCIOpenFunction {
  s32 descriptor;
  astring path[PCI_CONFIG_PATH_MAX];
} PCIOpenFunction;

/* A walk of the kernel's device list. By ID: id1 is the vendor ID and id2
 * the device ID (0xFFFF: any device of the vendor). By class code: id1 is
 * the base class and subclass (base class << 8 | subclass) and id2 the
 * programming interface (0xFFFF: any). index matches are passed over;
 * highestBus 0 means no limit. bus, device and function receive the match. */
typedef struct PCISearchRecord {
  u16 id1;
  u16 id2;
  u16 index;
  u8 highestBus;
  u8 bus;
  u8 device;
  u8 function;
} __attribute__((packed)) PCISearchRecord;

#define PCI_SEARCH_ANY 0xFFFF

/* The process's PCI configuration lock. */
KTRBAS_API booln PCIOSAttach(void);
KTRBAS_API booln PCIOSDetach(void);
KTRBAS_API s32 PCIConfigSpaceLock(void);
KTRBAS_API s32 PCIConfigSpaceUnLock(void);

/* 0, 7 when the function's file does not open, -1 when memory is exhausted
 * or an argument is NULL. */
KTRBAS_API s32 PCIConfigSpaceOpen(const PCIAddress* address, u16 mode, PCIOpenFunction** opened);
KTRBAS_API void PCIConfigSpaceClose(PCIOpenFunction* opened);
/* On an open function, with the PCI lock held by the caller. Reads: 0, 15
 * for fewer bytes, 17 when the call failed. Writes: 0, -1 for fewer bytes,
 * 17 when the call failed. */
KTRBAS_API s32 PCIConfigSpaceReadOpenedLocked(const PCIAddress* address, PCIOpenFunction* opened, void* buffer);
KTRBAS_API s32 PCIConfigSpaceWriteOpenedLocked(const PCIAddress* address, PCIOpenFunction* opened,
                                               const void* buffer);
KTRBAS_API s32 PCIConfigSpaceRead(const PCIAddress* address, void* buffer);
KTRBAS_API s32 PCIConfigSpaceWrite(const PCIAddress* address, const void* buffer);
/* Reads from the VMkernel host's configuration text file: 0, 7, 15 or -1. */
KTRBAS_API s32 PCIConfigSpaceOpenForESXI(const PCIAddress* address, void* buffer);

/* The index-th function (from 0) whose first register is
 * (device ID << 16) + vendor ID, or whose 24-bit class code matches:
 * 0 with the function in *found, or 7. */
KTRBAS_API s32 PCIFindDevice(u8 highestBus, u32 id, u16 index, PCIAddress* found);
KTRBAS_API s32 PCIFindClassCode(u8 highestBus, u32 classCode, u16 index, PCIAddress* found);
/* Walks of the kernel's device list: 0 with the match in the record, 16
 * when the walk passed the highest bus, -1 when nothing matched. */
KTRBAS_API s32 PCIFindDevByID(PCISearchRecord* search);
KTRBAS_API s32 PCIFindDevByClassCode(PCISearchRecord* search);

/* Names of a function from a device-name file (SuptMISCReadPCIDevFile). */
KTRBAS_API s32 SMReadPCIDevFile(u16 vendorID, u16 deviceID, u16 subsystemVendorID, u16 subsystemID,
                                const astring* file, astring* vendorName, u32* vendorNameSize, astring* deviceName,
                                u32* deviceNameSize);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_PCI_H */

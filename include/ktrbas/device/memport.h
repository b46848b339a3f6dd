/* Physical memory, port I/O and CMOS. */
#ifndef KTRBAS_DEVICE_MEMPORT_H
#define KTRBAS_DEVICE_MEMPORT_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Port access modes of the memory and port context. */
#define MIO_PORT_ACCESS_INSTRUCTIONS 1 /* in/out with the I/O privilege level raised around each access */
#define MIO_PORT_ACCESS_DEV_PORT 2     /* "/dev/port" */

/* Memory access modes of the memory and port context. */
#define MIO_MEM_ACCESS_NONE 0       /* no physical memory access */
#define MIO_MEM_ACCESS_MAPPED 1     /* "/dev/mem" mapped with mmap */
#define MIO_MEM_ACCESS_POSITIONED 2 /* "/dev/mem" read and written at an offset */

/* The memory and port context: one per process, from AttachMemIO to
 * DetachMemIO; the modes are probed once at attach. */
typedef struct MIOCtxData {
  u32 pageSize;
  u32 portAccessMode;
  u32 memAccessMode;
} __attribute__((packed)) MIOCtxData;

KTRBAS_API extern MIOCtxData* pMIOCtxData;

/* PhysicalMemoryOpen modes. */
#define PHYS_MEM_OPEN_READ 1
#define PHYS_MEM_OPEN_WRITE 4
#define PHYS_MEM_OPEN_READ_WRITE 5

/* PhysicalMemoryMap protections. */
#define PHYS_MEM_MAP_READ 1
#define PHYS_MEM_MAP_READ_WRITE 2
#define PHYS_MEM_MAP_WRITE 3

/* A mapping of physical memory. On entry physicalOffset and length are the
 * wanted address and length; on return pMapped is the mapping, physicalOffset
 * its page-aligned start and length its length. The wanted bytes lie at
 * pMapped + (wanted address - physicalOffset). */
typedef struct PhysicalMemoryMapRecord {
  void* pMapped;
  u32 physicalOffset;
  u32 length;
} __attribute__((packed)) PhysicalMemoryMapRecord;

/* Two times in milliseconds since 1970 and the whole seconds between them. */
typedef struct ElapsedTimeRecord {
  s64 currentMs;
  s64 previousMs;
  u32 elapsedSecs;
} __attribute__((packed)) ElapsedTimeRecord;

KTRBAS_API booln AttachMemIO(void);
KTRBAS_API void DetachMemIO(void);

/* A "/dev/mem" descriptor, or -1 for a refused mode or a failed open. */
KTRBAS_API s32 PhysicalMemoryOpen(s32 mode);
KTRBAS_API s32 PhysicalMemoryClose(s32 descriptor);
/* 0, or -1 when the protection is refused or the mapping fails. */
KTRBAS_API s32 PhysicalMemoryMap(s32 descriptor, PhysicalMemoryMapRecord* map, s32 protection);
KTRBAS_API s32 PhysicalMemoryUnmap(PhysicalMemoryMapRecord* map);
KTRBAS_API booln PhysicalMemoryRead(u32 physicalAddress, void* buffer, u32 length);
KTRBAS_API booln PhysicalMemoryWrite(u32 physicalAddress, const void* buffer, u32 length);

/* Reads give all ones when they fail; writes give 0, -1, or 15 when
 * "/dev/port" took fewer bytes. */
KTRBAS_API u8 U8PortRead(u16 port);
KTRBAS_API u16 U16PortRead(u16 port);
KTRBAS_API s32 U8PortWrite(u16 port, u8 value);
KTRBAS_API s32 U16PortWrite(u16 port, u16 value);
KTRBAS_API booln ioplSuperGet(void);
KTRBAS_API s32 ioplSuperRelease(void);

/* One CMOS byte through an index/data port pair in 0x70 to 0x79: 0, or -1
 * when a port lies outside that range. */
KTRBAS_API s32 CMOSByteRead(u8 cmosOffset, u8* value, u32 indexPort, u32 dataPort);
KTRBAS_API s32 CMOSByteWrite(u8 cmosOffset, u8 value, u32 indexPort, u32 dataPort);

/* Busy waits measured in reads of port 0x80 (about one microsecond each). */
KTRBAS_API void StallExecutionProcessor(u32 count);
/* 0 when (port & mask) showed value within the limit, 3 when it did not. */
KTRBAS_API s32 ShortWaitForPortValue(u32 limit, u32 reserved, u32 port, u8 mask, u8 value, u32* longestWait);
KTRBAS_API s64 GetElapsedTimeInSecs(ElapsedTimeRecord* record);

/* Called before a firmware table's memory is read; nothing to do here. */
KTRBAS_API booln EnableSMBIOSTableMemoryAccess(u32 physicalAddress);
KTRBAS_API booln EnableRCITableMemoryAccess(u32 physicalAddress);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_MEMPORT_H */

/* Support utilities: separated-value lists, file change watching, PCI device
 * names from a device-name file. */
#ifndef KTRBAS_SUPPORT_UTILITIES_H
#define KTRBAS_SUPPORT_UTILITIES_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* ---- Separated-value lists ------------------------------------------------
 * A list is an astring of items separated by one character. A NUL-separated
 * list has each item followed by a zero byte and ends with an empty item. The
 * results are heap astrings freed with SMFreeMem; countOut and sizeOut may be
 * NULL. */

/* Splits list at every from character, trims blanks, tabs, carriage returns
 * and line feeds around each item, drops empty items and writes each remaining
 * item followed by to; countOut receives the items written and sizeOut the
 * bytes of the result with its terminator. A from of 0 reads list as
 * NUL-separated (UTF8ConvertNSVToYSV). NULL for a NULL list or no memory. */
KTRBAS_API astring* UTF8ConvertXSVToYSV(const astring* list, astring from, astring to, u32* countOut,
                                        u32* sizeOut);
/* Joins the items of a NUL-separated list with to between them; countOut
 * receives the separators written and sizeOut the bytes with the terminator.
 * NULL for a NULL or empty list or no memory. */
KTRBAS_API astring* UTF8ConvertNSVToYSV(const astring* list, astring to, u32* countOut, u32* sizeOut);

/* ---- File change watching -------------------------------------------------- */

/* A watched file: its path and its modification time (seconds since 1970) as
 * seen at the last check. */
typedef struct FileProp {
  astring* pPathFileName;
  s64 lastModifiedTime;
} __attribute__((packed)) FileProp;

/* NULL for a NULL path, a file that cannot be examined, or no memory. */
KTRBAS_API FileProp* FilePropAlloc(const astring* path);
/* TRUE when the file's modification time differs from the recorded one, which
 * is then updated; FALSE for NULL, a file that cannot be examined, or no change. */
KTRBAS_API booln FilePropIsModified(FileProp* record);
/* NULL is ignored. */
KTRBAS_API void FilePropFree(FileProp* record);

/* ---- PCI device names -----------------------------------------------------
 * Looks the vendor and the device up in a device-name file (tab-separated
 * lines "V", "D", "O", "S" with a hexadecimal ID and a name; ";" starts a
 * comment). The device name is the most specific one found: the subsystem's,
 * else the subsystem vendor's, else the device's. On entry the size arguments
 * give the buffers' capacities; names longer than a buffer are cut to fit it.
 * On return they hold the lengths written, without the terminator.
 * 0 vendor and device found; 7 not found or the file cannot be opened;
 * 271 a NULL argument or an empty file name; 272 no memory. */
KTRBAS_API s32 SuptMISCReadPCIDevFile(u16 vendorID, u16 deviceID, u16 subsystemVendorID, u16 subsystemID,
                                      const astring* file, astring* vendorName, u32* vendorNameSize,
                                      astring* deviceName, u32* deviceNameSize);

/* ---- Facade ---------------------------------------------------------------- */

KTRBAS_API astring* SMUTF8ConvertXSVToYSV(const astring* list, astring from, astring to, u32* countOut,
                                          u32* sizeOut);
KTRBAS_API FileProp* SMFilePropAlloc(const astring* path);
KTRBAS_API booln SMFilePropIsModified(FileProp* record);
KTRBAS_API void SMFilePropFree(FileProp* record);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_UTILITIES_H */

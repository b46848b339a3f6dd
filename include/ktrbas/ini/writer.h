/* INI writer and file utilities.
 *
 * An update never rewrites a file in place: the new content goes to a
 * temporary file in the same directory, the file is moved to its backup name,
 * the temporary file takes its place and the backup is removed; a backup
 * found by a later read or write is moved back. A missing file or section is
 * appended. Writes hold the path's file lock exclusively. */
#ifndef KTRBAS_INI_WRITER_H
#define KTRBAS_INI_WRITER_H

#include <stdio.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Sets key (value NULL and valueSize 0 deletes it); key NULL deletes the
 * section. valueSize is the value's length plus 1. */
KTRBAS_API s32 WriteINIFileValue_astring(const astring* section, const astring* key, const astring* value,
                                         u32 valueSize, const astring* path, booln wait);

/* Typed values; valueSize is at least the width; NULL with 0 deletes the key. */
KTRBAS_API s32 WriteINIFileValue_d64(const astring* section, const astring* key, const d64* value, u32 valueSize,
                                     const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_s64(const astring* section, const astring* key, const s64* value, u32 valueSize,
                                     const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_u64(const astring* section, const astring* key, const u64* value, u32 valueSize,
                                     const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_s32(const astring* section, const astring* key, const s32* value, u32 valueSize,
                                     const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_u32(const astring* section, const astring* key, const u32* value, u32 valueSize,
                                     const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_booln(const astring* section, const astring* key, const booln* value,
                                       u32 valueSize, const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_binary(const astring* section, const astring* key, const u8* bytes, u32 count,
                                        const astring* path, booln wait);
KTRBAS_API s32 WriteINIFileValue_ustring(const astring* section, const astring* key, const ustring* string,
                                         u32 size, const astring* path, booln wait);

/* Dispatches on the value type code (INI_TYPE_* of reader.h). */
KTRBAS_API s32 WriteINIPathFileValue(const astring* section, const astring* key, u32 type, const void* value,
                                     u32 valueSize, const astring* path, booln wait);
KTRBAS_API s32 WriteINIPIDFileValue(const astring* section, const astring* key, u32 type, const void* value,
                                    u32 valueSize, s32 productID, const astring* fileName, booln wait);

/* Steps of a write. */
KTRBAS_API s32 UpdateValue(const astring* section, const astring* key, const astring* value, const astring* path,
                           const astring* tmpPath);
KTRBAS_API s32 AppendValue(const astring* section, const astring* key, const astring* value, const astring* path);
KTRBAS_API s32 FindSectionInclusive(const astring* section, FILE* input, FILE* output, booln inclusive);
KTRBAS_API s32 FindSection(const astring* section, FILE* input, FILE* output);
KTRBAS_API s32 FindKeyUpdateValue(const astring* key, const astring* value, FILE* input, FILE* output);
KTRBAS_API s32 FindNextSectionAndDump(FILE* input, FILE* output);
KTRBAS_API s32 RewindReadThenWrite(FILE* input, FILE* output, long from, long to);
KTRBAS_API s32 ReplaceFile(const astring* path, const astring* tmpPath);
/* A new temporary file in directory, created exclusively; its name (at most
 * 19 bytes) goes to name, size (at least 20) receives its length plus 1. */
KTRBAS_API s32 GetTmpFile(const astring* directory, astring* name, u32* size);

/* File utilities. */
KTRBAS_API s32 DelFile(const astring* path);
KTRBAS_API s32 CreateDir(const astring* path);
KTRBAS_API s32 DelDir(const astring* path);
KTRBAS_API s32 GetSizeOfFile(const astring* path, u32* size);
KTRBAS_API u32 GetStreamFileSize(FILE* stream);
KTRBAS_API u32 GetFilePermissions(const astring* path, u32 defaultMode, u32 flags);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_INI_WRITER_H */

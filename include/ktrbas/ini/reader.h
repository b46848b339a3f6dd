/* INI reader.
 *
 * An INI file is a sequence of lines ended by line feeds. A line whose first
 * non-blank byte is "[" is a section header; the name is every byte up to the
 * next "]". Inside a section, a line beginning (in column 1) with "#" or ";" is
 * a comment, and any other line holding "=" is a key line: the key is every
 * byte from the first non-blank one up to the first "=", the value every byte
 * after it up to the line feed, untrimmed. The first section of a name and the
 * first line of a key win. Every read takes the path's file lock for shared
 * access and first moves a backup left by an interrupted update over the file.
 *
 * Sizes are u32 by address: the capacity in bytes on entry, the bytes used or
 * needed on return. wait: exactly TRUE waits for the file lock without limit. */
#ifndef KTRBAS_INI_READER_H
#define KTRBAS_INI_READER_H

#include <stdio.h>

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Value type codes of ReadINIPathFileValue and WriteINIPathFileValue. */
#define INI_TYPE_ASTRING 1
#define INI_TYPE_USTRING 2
#define INI_TYPE_BINARY 3
#define INI_TYPE_BOOLN 4
#define INI_TYPE_U32 5
#define INI_TYPE_S32 6
#define INI_TYPE_U64 7
#define INI_TYPE_S64 8
#define INI_TYPE_D64 9

/* One entry of the table of ReadINIEnums32Value. Entry 0 gives the result for
 * a text that names no entry; entry 1 is also the result when the key cannot
 * be read. */
typedef struct INIEnumMapEntry {
  const astring* pName;
  u32 value;
  u32 reserved;
} __attribute__((packed)) INIEnumMapEntry;

/* The value of key in section (NUL-terminated); with key NULL the list of the
 * section's keys; with section NULL the list of all section names. Lists are
 * names with their NULs followed by one more NUL. The default (defaultSize
 * bytes, may be NULL) is copied, cut to the buffer, when a value cannot be had. */
KTRBAS_API s32 ReadINIFileValue_astring(const astring* section, const astring* key, astring* buffer, u32* size,
                                        const astring* defaultValue, u32 defaultSize, const astring* path,
                                        booln wait);

/* Typed values; size is at least the type's width. */
KTRBAS_API s32 ReadINIFileValue_d64(const astring* section, const astring* key, d64* value, u32* size,
                                    const d64* defaultValue, u32 defaultSize, const astring* path, booln wait);
KTRBAS_API s32 ReadINIFileValue_s64(const astring* section, const astring* key, s64* value, u32* size,
                                    const s64* defaultValue, u32 defaultSize, const astring* path, booln wait);
KTRBAS_API s32 ReadINIFileValue_u64(const astring* section, const astring* key, u64* value, u32* size,
                                    const u64* defaultValue, u32 defaultSize, const astring* path, booln wait);
KTRBAS_API s32 ReadINIFileValue_s32(const astring* section, const astring* key, s32* value, u32* size,
                                    const s32* defaultValue, u32 defaultSize, const astring* path, booln wait);
KTRBAS_API s32 ReadINIFileValue_u32(const astring* section, const astring* key, u32* value, u32* size,
                                    const u32* defaultValue, u32 defaultSize, const astring* path, booln wait);
KTRBAS_API s32 ReadINIFileValue_booln(const astring* section, const astring* key, booln* value, u32* size,
                                      const booln* defaultValue, u32 defaultSize, const astring* path,
                                      booln wait);

/* Bytes stored as a hexadecimal list ("0x01,0xAB"). */
KTRBAS_API s32 ReadINIFileValue_binary(const astring* section, const astring* key, u8* buffer, u32* size,
                                       const u8* defaultValue, u32 defaultSize, const astring* path, booln wait);
/* A UCS-2 string stored as the bytes of its code units and terminator. */
KTRBAS_API s32 ReadINIFileValue_ustring(const astring* section, const astring* key, ustring* buffer, u32* size,
                                        const ustring* defaultValue, u32 defaultSize, const astring* path,
                                        booln wait);

/* Dispatches on the value type code (INI_TYPE_*). */
KTRBAS_API s32 ReadINIPathFileValue(const astring* section, const astring* key, u32 type, void* value, u32* size,
                                    const void* defaultValue, u32 defaultSize, const astring* path, booln wait);
/* As ReadINIPathFileValue, for the file fileName in the "ini" folder of the
 * product's install path. */
KTRBAS_API s32 ReadINIPIDFileValue(const astring* section, const astring* key, u32 type, void* value, u32* size,
                                   const void* defaultValue, u32 defaultSize, s32 productID,
                                   const astring* fileName, booln wait);

/* A heap copy of the value (freed with free), or NULL; size may be NULL. */
KTRBAS_API astring* ReadINISectionKeyUTF8Value(const astring* section, const astring* key,
                                               const astring* defaultValue, u32* size, const astring* path,
                                               booln wait);
/* The value of the table entry the text names (case-insensitive), or with
 * multi TRUE the OR of the entries of a comma-separated list; 0x80000000 for
 * invalid arguments. */
KTRBAS_API u32 ReadINIEnums32Value(const astring* section, const astring* key, const INIEnumMapEntry* table,
                                   s32 count, booln multi, const astring* path, booln wait);

/* The heap-allocated name of the path's backup (freed with SMFreeMem), or NULL. */
KTRBAS_API astring* GetBackupPathFileName(const astring* path);

/* Scanning steps on a stream open for reading, from its current position; no lock.
 * ParseForSection: 0 good header (name, 256 bytes, receives the name, cut to
 * 255 bytes), 261 malformed, -1 no header (name emptied). */
KTRBAS_API s32 ParseForSection(const astring* line, astring* name);
KTRBAS_API s32 GetValue(const astring* section, const astring* key, astring* buffer, u32* size, FILE* stream);
KTRBAS_API s32 GetAllKeys(const astring* section, astring* buffer, u32* size, FILE* stream);
KTRBAS_API s32 GetAllSections(astring* buffer, u32* size, FILE* stream);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_INI_READER_H */

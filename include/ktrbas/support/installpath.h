/* Product install-path registry. */
#ifndef KTRBAS_SUPPORT_INSTALLPATH_H
#define KTRBAS_SUPPORT_INSTALLPATH_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Path types. */
#define KTR_PATH_TYPE_INSTALL 2
#define KTR_PATH_TYPE_VARDATA 4
#define KTR_PATH_TYPE_LOG 8
#define KTR_PATH_TYPE_CONFIGTOOL 16
#define KTR_PATH_TYPE_INSTALL_ALIAS 32
#define KTR_PATH_TYPE_INI 64

/* Product IDs: the suite as a whole, and the product of SMGetInstallPath. */
#define KTR_PRODUCT_SUITE (-1)
#define KTR_PRODUCT_INSTRUMENTATION 35

/* The known products: string ID and product ID, in the registry's order. */
#define KTR_KNOWN_PRODUCT_COUNT 7
typedef struct KnownProductID {
  const astring* pStringID;
  s32 productID;
} __attribute__((packed)) KnownProductID;
KTRBAS_API extern const KnownProductID pGKnownProductIDS[KTR_KNOWN_PRODUCT_COUNT];

/* One product's entry of the install-path cache: the install, INI,
 * variable-data, log and configuration-tool paths (heap astrings, NULL when
 * unknown), their sizes (length plus 1, 0 for NULL) and the product ID. */
#define KTR_INSTALL_PATH_SLOTS 5
typedef struct InstallPathEntry {
  astring* pPath[KTR_INSTALL_PATH_SLOTS];
  u32 pathSize[KTR_INSTALL_PATH_SLOTS];
  u32 productID;
} __attribute__((packed, aligned(4))) InstallPathEntry;

/* The install-path cache, guarded by pGInstallPathListLock (an unnamed mutex). */
KTRBAS_API extern InstallPathEntry* pGInstallPathList;
KTRBAS_API extern u32 gInstallPathListCount;
KTRBAS_API extern void* pGInstallPathListLock;

/* Registration file. */

/* A heap copy (free with SMFreeMem) of the value of name in file; a copy of
 * defaultValue when the file cannot be opened or has no such entry; NULL when
 * there is no default or memory runs out. */
KTRBAS_API astring* SUPTMiscIPCGetConfigUTF8Value(const astring* file, const astring* name,
                                                  const astring* defaultValue);
/* The registration entry key: 0 copied (*sizeInOut its length plus 1); 16
 * too small (*sizeInOut the size needed); 256 no such entry; 271 NULL. */
KTRBAS_API s32 OSInitInstallPathByKeyName(const astring* key, astring* buffer, u32* sizeInOut);
/* The registration entry of a product's path type (2, 4, 8, 16 or 64), with
 * the results above; 271 for an unknown product or type. */
KTRBAS_API s32 OSInitProductInstallPath(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut);

/* Products. */
KTRBAS_API s32 SUPTMiscProductSIDToID(const astring* stringID);
KTRBAS_API astring* SUPTMiscProductIDToSID(s32 productID);

/* Cache and lookups. */
KTRBAS_API booln InstallPathCacheAttach(void);
KTRBAS_API void InstallPathCacheDetach(void);
KTRBAS_API booln InstallPathCacheCreate(void);
KTRBAS_API void InstallPathCacheDestroy(void);
KTRBAS_API s32 InstallPathCacheGetPath(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut);
/* 0 copied; 16 too small or no buffer (*sizeInOut the size needed); 256
 * unknown product, type or path; 257 the path does not exist; 271 no size. */
KTRBAS_API s32 SUPTMiscGetPathByProductIDandType(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut);
KTRBAS_API s32 SUPTMiscZuInstallPath(astring* buffer, u32 size);

/* Path builders. */
KTRBAS_API astring* MakePathFileNameByPIDAndType(s32 productID, u32 pathType, const astring* subDirectory,
                                                 const astring* fileName);
KTRBAS_API s32 SUPTMiscExpandZuInstallPathString(const astring* text, astring* buffer, u32* sizeInOut);
KTRBAS_API astring* GetLocalizedPathFileName(const astring* base, const astring* directory, const astring* locale,
                                             const astring* subDirectory, const astring* fileName);
KTRBAS_API void SUPTMiscRemoveTrailingPathSeparator(astring* path, u32* sizeOut);
KTRBAS_API void SUPTMiscRemoveSubDir(astring* path, u32* sizeOut);

/* The facade. */
KTRBAS_API s32 SMGetPathByProductIDandType(s32 productID, u32 pathType, astring* buffer, u32* sizeInOut);
KTRBAS_API astring* SMProductIDToSID(s32 productID);
KTRBAS_API s32 SMProductSIDToID(const astring* stringID);
KTRBAS_API s32 SMExpandZuInstallPathString(const astring* text, astring* buffer, u32* sizeInOut);
KTRBAS_API s32 SMZuInstallPath(astring* buffer, u32 size);
KTRBAS_API astring* SMGetLocalizedPathFileName(const astring* base, const astring* directory, const astring* locale,
                                               const astring* subDirectory, const astring* fileName);
KTRBAS_API astring* SMMakePathFileNameByPIDAndType(s32 productID, u32 pathType, const astring* subDirectory,
                                                   const astring* fileName);
/* Path type 2 of productID; of product 35 for SMGetInstallPath. */
KTRBAS_API s32 SMGetInstallPathByProductID(s32 productID, astring* buffer, u32* sizeInOut);
KTRBAS_API s32 SMGetInstallPath(astring* buffer, u32* sizeInOut);
KTRBAS_API astring* SMMakePathFileNameByPID(s32 productID, const astring* subDirectory, const astring* fileName);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_INSTALLPATH_H */

/* Dynamic libraries and the library factory. */
#ifndef KTRBAS_SUPPORT_LIBRARY_H
#define KTRBAS_SUPPORT_LIBRARY_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

/* Plain level: one loaded library behind a handle. The handle is NULL on
 * failure; OSLibUnLoad frees it (except NULL) even when the system refuses
 * the unload. Statuses: 0 done, -1 the system refused, 257 not a library
 * handle or nothing loaded, 271 a NULL argument. */
KTRBAS_API void* OSLibLoad(const astring* fileName);
KTRBAS_API void* OSLibLinkToExportFN(void* handle, const astring* functionName);
KTRBAS_API s32 OSLibUnLinkFromExportFN(void* handle, const astring* functionName);
KTRBAS_API s32 OSLibUnLoad(void* handle);

/* The facade of the plain level. */
KTRBAS_API void* SMLibLoad(const astring* fileName);
KTRBAS_API s32 SMLibUnLoad(void* handle);
KTRBAS_API void* SMLibLinkToExportFN(void* handle, const astring* functionName);
KTRBAS_API s32 SMLibUnLinkFromExportFN(void* handle, const astring* functionName);

/* The library factory: its mutex (an unnamed mutex that guards the rest), the
 * table of loaded libraries ordered by name, and their number. */
typedef struct DLFactory {
  void* pMutex;
  RedBlackTreeNode* pLibraryTable;
  s32 libraryCount;
} __attribute__((packed, aligned(4))) DLFactory;
KTRBAS_API extern DLFactory gFactory;
/* 1 while the factory is attached, else 0. */
KTRBAS_API extern s32 gAttachCount;

/* TRUE when the factory was made; FALSE when it is already attached or its
 * mutex cannot be made. */
KTRBAS_API booln DLFactoryAttach(void);
KTRBAS_API void DLFactoryDetach(void);

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_SUPPORT_LIBRARY_H */

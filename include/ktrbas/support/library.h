/* Dynamic libraries and the library factory. */
#ifndef KTRBAS_SUPPORT_LIBRARY_H
#define KTRBAS_SUPPORT_LIBRARY_H

#include <ktrbas/tree.h>
#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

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

/* Red-black tree. */
#ifndef KTRBAS_TREE_H
#define KTRBAS_TREE_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_TREE_H */

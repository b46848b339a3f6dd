/* PCI configuration space. */
#ifndef KTRBAS_DEVICE_PCI_H
#define KTRBAS_DEVICE_PCI_H

#include <ktrbas/types.h>

KTRBAS_EXTERN_C_BEGIN

KTRBAS_EXTERN_C_END

#endif /* KTRBAS_DEVICE_PCI_H */

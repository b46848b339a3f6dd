/* PCI function addresses as the kernel writes them: BB:DD.F in hexadecimal
 * (bus 00-ff, device 00-1f, function 0-7). */
#ifndef KTRBASCTL_PCI_ADDRESS_H
#define KTRBASCTL_PCI_ADDRESS_H

#include <ktrbas/types.h>

typedef struct PciLocation {
  u8 bus;
  u8 device;
  u8 function;
} PciLocation;

/* True when text is a whole address within the ranges. */
int pci_parse_location(const char* text, PciLocation* location);

#endif /* KTRBASCTL_PCI_ADDRESS_H */

/* Vendor and device names from the PCI ID database, looked up with libpci
 * as lspci looks them up. A database that is missing or cannot be read
 * leaves the numbers. */
#ifndef KTRBASCTL_PCI_NAMES_H
#define KTRBASCTL_PCI_NAMES_H

#include <stddef.h>

#include "ktrbasctl.h"

typedef struct PciNames PciNames;

/* The database at idFile, or the system's when idFile is NULL (then, as
 * for lspci, udev's hardware database may name what the file does not).
 * A file that does not parse is reported on ctl->err once and left out, and
 * so is libpci when it cannot be loaded: the names are then numbers.
 * NULL only when memory ran out. */
PciNames* pci_names_open(Ctl* ctl, const char* idFile);
void pci_names_close(PciNames* names);

/* "Vendor Device" as lspci shows a function, with numbers in place of
 * what the database does not name ("Device 1f3c:0009" when it names
 * neither). */
const char* pci_names_text(PciNames* names, u16 vendor, u16 device, char* buffer, size_t size);
/* The names alone; NULL when the database does not have them. */
const char* pci_names_vendor(PciNames* names, u16 vendor, char* buffer, size_t size);
const char* pci_names_device(PciNames* names, u16 vendor, u16 device, char* buffer, size_t size);

#endif /* KTRBASCTL_PCI_NAMES_H */

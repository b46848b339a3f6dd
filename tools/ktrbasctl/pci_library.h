/* libpci, loaded when a command first names PCI functions: the commands
 * that never do (most of them) start without it and the two libraries it
 * brings along. */
#ifndef KTRBASCTL_PCI_LIBRARY_H
#define KTRBASCTL_PCI_LIBRARY_H

#include <pci/pci.h>

typedef struct PciLibrary {
  struct pci_access* (*alloc)(void);
  void (*cleanup)(struct pci_access*);
  char* (*lookup_name)(struct pci_access*, char*, int, int, ...);
  int (*load_name_list)(struct pci_access*);
  void (*free_name_list)(struct pci_access*);
  void (*set_name_list_path)(struct pci_access*, char*, int);
} PciLibrary;

/* The library's calls, loaded at the first use; NULL when it or one of the
 * calls cannot be had (then *why says what failed). */
const PciLibrary* pci_library(const char** why);

#endif /* KTRBASCTL_PCI_LIBRARY_H */

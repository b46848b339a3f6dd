#include "pci_names.h"

#include "pci_library.h"

#include <setjmp.h>
#include <stdarg.h>
#include <stdlib.h>

struct PciNames {
  const PciLibrary* pci;
  struct pci_access* access;
  int loaded; /* the database was read */
  int flags;  /* added to every lookup */
};

/* libpci reports a database that does not parse through its error hook,
 * which must not return; the load below is the only call that can reach
 * it, and it jumps back there. The tool has one thread. */
static jmp_buf* loadFailed;
static FILE* messages;

static void __attribute__((noreturn)) on_error(char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(messages, "ktrbasctl: the PCI ID database: ");
  vfprintf(messages, format, args);
  va_end(args);
  if (loadFailed != NULL) {
    fprintf(messages, "ktrbasctl: showing PCI IDs as numbers\n");
    longjmp(*loadFailed, 1);
  }
  exit(CTL_EXIT_STATUS);
}

static void on_warning(char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(messages, "ktrbasctl: the PCI ID database: ");
  vfprintf(messages, format, args);
  fputc('\n', messages);
  va_end(args);
}

static void on_debug(char* format, ...) { (void)format; }

/* Reads the database: true when it was read whole. */
static int load(const PciLibrary* pci, struct pci_access* access) {
  jmp_buf failed;
  volatile int loaded = 0;
  if (setjmp(failed) == 0) {
    loadFailed = &failed;
    loaded = pci->load_name_list(access);
  } else {
    /* What the parse had stored before it failed. */
    pci->free_name_list(access);
  }
  loadFailed = NULL;
  return loaded;
}

PciNames* pci_names_open(Ctl* ctl, const char* idFile) {
  PciNames* names = calloc(1, sizeof *names);
  if (names == NULL) return NULL;
  const char* why = NULL;
  names->pci = pci_library(&why);
  if (names->pci == NULL) {
    /* Numbers only, as for a database that cannot be read. */
    fprintf(ctl->err, "ktrbasctl: the PCI ID library: %s\nktrbasctl: showing PCI IDs as numbers\n", why);
    return names;
  }
  names->access = names->pci->alloc();
  if (names->access == NULL) {
    free(names);
    return NULL;
  }
  messages = ctl->err;
  names->access->error = on_error;
  names->access->warning = on_warning;
  names->access->debug = on_debug;
  if (idFile != NULL) {
    /* The named file alone: neither udev's database nor the network. */
    names->pci->set_name_list_path(names->access, (char*)idFile, 0);
    names->access->id_lookup_mode = 0;
    names->flags = PCI_LOOKUP_NO_HWDB;
  }
  names->loaded = load(names->pci, names->access);
  return names;
}

void pci_names_close(PciNames* names) {
  if (names == NULL) return;
  if (names->access != NULL) names->pci->cleanup(names->access);
  free(names);
}

const char* pci_names_text(PciNames* names, u16 vendor, u16 device, char* buffer, size_t size) {
  const char* text = NULL;
  if (names != NULL && names->loaded) {
    text = names->pci->lookup_name(names->access, buffer, (int)size, names->flags | PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE,
                           (int)vendor, (int)device);
  }
  if (text == NULL) {
    (void)snprintf(buffer, size, "Device %04x:%04x", vendor, device);
    text = buffer;
  }
  return text;
}

const char* pci_names_vendor(PciNames* names, u16 vendor, char* buffer, size_t size) {
  if (names == NULL || !names->loaded) return NULL;
  return names->pci->lookup_name(names->access, buffer, (int)size, names->flags | PCI_LOOKUP_VENDOR | PCI_LOOKUP_NO_NUMBERS,
                         (int)vendor);
}

const char* pci_names_device(PciNames* names, u16 vendor, u16 device, char* buffer, size_t size) {
  if (names == NULL || !names->loaded) return NULL;
  return names->pci->lookup_name(names->access, buffer, (int)size, names->flags | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_NUMBERS,
                         (int)vendor, (int)device);
}

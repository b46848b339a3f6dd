#include "pci_library.h"

#include <dlfcn.h>
#include <stddef.h>

/* The interface this tool was built against. */
static const char kLibrary[] = "libpci.so.3";

static PciLibrary calls;
static int state; /* 0 not tried yet, 1 loaded, -1 failed */
static const char* failure;

/* A call of the library into *slot; false when it has no such call. The
 * form of the assignment is the one dlsym documents for functions. */
static int bind(void* library, const char* name, void* slot) {
  void* address = dlsym(library, name);
  if (address == NULL) return 0;
  *(void**)slot = address;
  return 1;
}

static int bind_all(void* library) {
  return bind(library, "pci_alloc", &calls.alloc) && bind(library, "pci_cleanup", &calls.cleanup) &&
         bind(library, "pci_lookup_name", &calls.lookup_name) &&
         bind(library, "pci_load_name_list", &calls.load_name_list) &&
         bind(library, "pci_free_name_list", &calls.free_name_list) &&
         bind(library, "pci_set_name_list_path", &calls.set_name_list_path);
}

const PciLibrary* pci_library(const char** why) {
  /* The tool has one thread. */
  if (state == 0) {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    state = (library != NULL && bind_all(library)) ? 1 : -1;
    if (state < 0) {
      failure = dlerror();
      if (failure == NULL) failure = "cannot be loaded";
      if (library != NULL) dlclose(library);
    }
  }
  if (state > 0) return &calls;
  if (why != NULL) *why = failure;
  return NULL;
}

// Runs the module attach when the shared library is loaded and the detach
// when it is unloaded. Nothing else refers to this file, so a program linked
// with the static archive does not pull it in and attaches when it chooses.
#include "device/module_lifecycle.h"
#include "support/registration_path.h"

namespace {

__attribute__((constructor)) void module_load() { ktr::module_attach(); }

// The registration path outlives a detach of the support layer, but not the
// library: its heap copy goes with the unload.
__attribute__((destructor)) void module_unload() {
  ktr::module_detach();
  ktr::release_registration_path();
}

}  // namespace

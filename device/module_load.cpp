// Runs the module attach when the shared library is loaded and the detach
// when it is unloaded. Nothing else refers to this file, so a program linked
// with the static archive does not pull it in and attaches when it chooses.
#include "device/module_lifecycle.h"

namespace {

__attribute__((constructor)) void module_load() { ktr::module_attach(); }

__attribute__((destructor)) void module_unload() { ktr::module_detach(); }

}  // namespace

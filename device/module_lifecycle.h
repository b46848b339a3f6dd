// The library's load-time attach and unload-time detach. The shared
// library's constructor and destructor call these; tests call them directly.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Attaches the support layer and makes the module context record; nested
// calls only count. FALSE leaves the module detached.
booln module_attach();
// Undoes one module_attach; the last one closes the device and detaches the
// support layer. Always TRUE.
booln module_detach();

}  // namespace ktr

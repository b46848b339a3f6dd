// The process's APM context: the named mutex shared by all processes and the
// host system information that selects how the interrupt is raised.
#pragma once

#include <ktrbas/device/module.h>
#include <ktrbas/types.h>

namespace ktr::apm {

struct Context {
  void* lock;
  u8 hostSysInfo[FERX_HOST_SYS_INFO_SIZE];
};

// The context, or nullptr outside APMAttach .. APMDetach.
Context* context();

}  // namespace ktr::apm

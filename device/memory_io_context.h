// The memory and port context and the "/dev/mem" path, shared by the
// physical memory and port back ends.
#pragma once

#include <ktrbas/device/memport.h>

namespace ktr {

inline constexpr const char* kDevMemPath = "/dev/mem";
inline constexpr const char* kDevPortPath = "/dev/port";

// The modes of the context, or 0 (no access) when there is no context.
u32 port_access_mode();
u32 memory_access_mode();
// Why the last probe found no way to physical memory: the errno of its last
// failed step, or 0.
int memory_probe_error();

}  // namespace ktr

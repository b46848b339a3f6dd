// The common body of the port functions.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

enum class PortOp { read, write };

// One access of length bytes (1 or 2) to a port, by the context's port
// access mode; value holds the bytes read or to write, little-endian.
// 0; -1 when there is no way to the port, raising the I/O privilege was
// refused, "/dev/port" could not be opened or positioned, the transfer
// failed, or the length is neither 1 nor 2; 15 when "/dev/port" moved fewer
// bytes.
s32 port_access(u16 port, u32 length, PortOp op, void* value);

}  // namespace ktr

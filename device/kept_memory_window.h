// The window of physical memory read last, kept mapped (its "/dev/mem"
// descriptor is closed once it is mapped): a read inside it copies out of
// the same mapping, which shows the memory as it is now, without opening and
// mapping again. A read outside it maps its own window in its place.
#pragma once

#include <ktrbas/types.h>

namespace ktr {

// Reads length bytes at address through the kept window: FALSE when the
// device cannot be opened or the window mapped (then nothing stays mapped).
booln read_through_kept_window(u32 address, void* buffer, u32 length);

// Unmaps the window (the memory context goes or is probed again).
void release_kept_window();

}  // namespace ktr
